#pragma once

#include <QDialog>

class QLabel;

// The about box: the program icon, the version line and the links to the home page and to
// a mail to support, opened by the desktop. UI thread only.
class CAboutDlg : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CAboutDlg)

public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // "Vellumo v4.0.6 - Apr  9 2013 ": the version and the build date as the compiler writes it.
    static QString VersionLine();

    QLabel* versionLabel() const { return m_version; }
    QLabel* homeLink() const { return m_home; }
    QLabel* mailLink() const { return m_mail; }

private:
    QLabel* m_version = nullptr;
    QLabel* m_home = nullptr;
    QLabel* m_mail = nullptr;
};
