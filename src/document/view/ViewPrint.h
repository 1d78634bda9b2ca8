#pragma once

#include "command/Command.h"

#include <memory>

#include <QPointer>
#include <QRect>
#include <QSize>

class CVellDoc;
class QPrinter;
class QWidget;

// Where the final image lies on a printed page, in printer pixels: its screen size at the
// printer's resolution (the horizontal ratio for both directions), shrunk to the printable
// rectangle keeping its proportions, centred horizontally at the top of that rectangle.
QRect PrintPlacement(QSize image, int printerDpi, int screenDpi, const QRect& printable);

// Printing the snapshot: one page holding the final image. Keeps one printer for the run, so
// what the user chose in setup or in the print dialog holds for the next print.
//
// doc must outlive the object; dialogParent is watched. UI thread only.
class CViewPrint
{
public:
    CViewPrint(CVellDoc& doc, QWidget* dialogParent);
    ~CViewPrint();
    CViewPrint(const CViewPrint&) = delete;
    CViewPrint& operator=(const CViewPrint&) = delete;

    // Print (with the dialog), print direct, print preview and print setup, enabled while the
    // document has a picture.
    void RegisterCommands(CommandTarget& target);

    // The page on printer; false when there is no picture or the printer does not start.
    bool PrintPage(QPrinter& printer) const;

    // Made on first use: a printer loads the print system's libraries, which an idle
    // program that never prints should not keep resident.
    QPrinter& printer();

private:
    void Print(bool withDialog);
    void Preview();
    void Setup();
    void ReportFailure() const;

    CVellDoc& m_doc;
    QPointer<QWidget> m_parent;
    std::unique_ptr<QPrinter> m_printer;
};
