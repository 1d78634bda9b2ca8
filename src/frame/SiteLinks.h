#pragma once

#include <QString>
#include <QUrl>

// The vendor's site: $VELLUMO_SITE_URL when set, else the build's setting (HTTPS), with the
// path and query appended.
QUrl SiteUrl(const QString& pathAndQuery = {});
// The support address of the about box.
QString SupportMail();

QUrl UpdateFileUrl();
QUrl DownloadPageUrl();
QUrl HelpTopicsUrl();
QUrl SupportForumUrl();
QUrl HomePageUrl();
