/*
 * Builds the site's addresses by appending fixed paths to one base, so changing the base moves
 * them together.
 */
#include "frame/SiteLinks.h"

#ifndef VELLUMO_SITE_URL
#define VELLUMO_SITE_URL "https://www.vellumo.io"
#endif
#ifndef VELLUMO_SUPPORT_MAIL
#define VELLUMO_SUPPORT_MAIL "support@vellumo.io"
#endif

QUrl SiteUrl(const QString& pathAndQuery)
{
    // Read on each call; an empty variable counts as unset.
    QString base = qEnvironmentVariable("VELLUMO_SITE_URL");
    if (base.isEmpty())
        base = QStringLiteral(VELLUMO_SITE_URL);
    // Paths bring their own leading slash: a base ending in "//" plus "/forum/" keeps just one
    // between them.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + pathAndQuery);
}

QString SupportMail()
{
    return QStringLiteral(VELLUMO_SUPPORT_MAIL);
}

QUrl UpdateFileUrl()
{
    return SiteUrl(QStringLiteral("/software/vellumo/version.txt"));
}

QUrl DownloadPageUrl()
{
    return SiteUrl(QStringLiteral("/software/vellumo/download.html"));
}

QUrl HelpTopicsUrl()
{
    return SiteUrl(QStringLiteral("/tutorials.html?tags=vellumo"));
}

QUrl SupportForumUrl()
{
    return SiteUrl(QStringLiteral("/forum/"));
}

QUrl HomePageUrl()
{
    return SiteUrl(QStringLiteral("/"));
}
