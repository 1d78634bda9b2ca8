/*
 * Provides in-memory fakes for the document and the host that output code talks to, plus a small
 * picture with three kinds of alpha. The document fake renders one fixed picture and logs the
 * alpha choice of each request. The host fake logs messages and dialog arguments and returns a
 * preset answer. A test sets the public fields, runs the output code and then reads the logs.
 */
#pragma once

#include "document/SnapshotDocument.h"
#include "output/OutputHost.h"

#include <cstring>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QStringList>

// A snapshot document over a fixed ARGB picture; records the alpha choices it was asked for.
class FakeDocument : public SnapshotDocument
{
public:
    // The conversion guarantees four bytes per pixel, which the row copy in RenderFinalImage
    // relies on. A null picture stays null, so a default-constructed document has no picture.
    explicit FakeDocument(QImage picture = {})
        : picture(picture.convertToFormat(QImage::Format_ARGB32))
    {
    }

    bool HasPicture() const override { return !picture.isNull(); }
    Bitmap32 RenderFinalImage(bool withAlpha) const override
    {
        // Logged before the null check, so a request made of an empty document is recorded too.
        renders.push_back(withAlpha);
        Bitmap32 out;
        if (picture.isNull())
            return out;
        if (!withAlpha) {
            // Opaque rendering: the picture over white.
            QImage flat(picture.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            // The temporary painter is destroyed at the end of this statement, so painting has
            // finished before flat is handed on. Half-transparent blue (20, 40, 200) at alpha 128
            // becomes about (137, 147, 227) over white.
            QPainter(&flat).drawImage(0, 0, picture);
            out.FromBitmapHandle(flat);
            return out;
        }
        // Copying whole rows keeps alpha, and the colour stored under transparent pixels, exactly
        // as in the picture.
        out.Create(picture.width(), picture.height(), Bitmap32::Format32);
        for (int y = 0; y < picture.height(); ++y)
            std::memcpy(out.scanLine(y), picture.constScanLine(y), std::size_t(out.stride()));
        return out;
    }
    bool FinalImageIsOpaque() const override { return opaque; }
    quint64 Snapshot() const override { return snapshot; }
    quint64 Revision() const override { return revision; }
    QString GetPathName() const override { return path; }
    void SetPathName(const QString& p) override { path = p; }
    QString GetTitle() const override { return QStringLiteral("Snapshot"); }
    bool IsModified() const override { return modified; }
    void SetModified(bool m) override { modified = m; }
    bool saveAlpha() const override { return alpha; }
    void setSaveAlpha(bool a) override { alpha = a; }
    QString CaptureTitle() const override { return title; }
    QDateTime CaptureTime() const override { return time; }

    QImage picture;
    quint64 snapshot = 1;
    quint64 revision = 1;
    QString path;
    bool modified = true;
    bool alpha = false;
    bool opaque = false;
    QString title = QStringLiteral("Editor");
    QDateTime time{QDate(2013, 4, 9), QTime(14, 5, 7)};
    mutable std::vector<bool> renders;
};

// Records messages and answers the Save As dialog from a script.
class FakeHost : public OutputHost
{
public:
    void ShowMessage(const QString& text, MessageIcon icon) override
    {
        messages << text;
        icons.push_back(icon);
    }
    std::optional<SaveDialogResult> AskSaveFileName(const QString& proposedName,
                                                    const QString& folder, bool saveAlpha) override
    {
        asked << proposedName;
        askedFolder = folder;
        askedAlpha = saveAlpha;
        // The answer is not used up: each call returns the same one until the test changes it.
        return answer;
    }

    QStringList messages;
    std::vector<MessageIcon> icons;
    QStringList asked;
    QString askedFolder;
    bool askedAlpha = false;
    // Empty by default, so the dialog gives no result unless a test scripts one.
    std::optional<SaveDialogResult> answer;
};

// A 24 x 16 picture: opaque red left half, half-transparent blue right top, fully
// transparent right bottom.
inline QImage TestPicture()
{
    QImage image(24, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            image.setPixel(x, y,
                           x < 12  ? qRgba(220, 30, 30, 255)
                           : y < 8 ? qRgba(20, 40, 200, 128)
                                   : qRgba(0, 0, 0, 0));
    return image;
}
