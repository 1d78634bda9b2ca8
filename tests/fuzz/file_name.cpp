// File name templates and window titles are outside input: whatever they hold, the name
// is one plain, visible file name that fits the file system.
#include "app/AppSettings.h"
#include "app/FileName.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    // Byte 0: the format (0 and 6+ fall back); byte 1: how many numbers are taken; the
    // rest, split at the first NUL: template, then title.
    const int format = data[0] % 8;
    const int taken = data[1];
    const QByteArray rest(reinterpret_cast<const char*>(data) + 2, qsizetype(size) - 2);
    const qsizetype split = rest.indexOf('\0');
    const QString tmpl = QString::fromUtf8(split < 0 ? rest : rest.left(split));
    const QString title = split < 0 ? QString() : QString::fromUtf8(rest.mid(split + 1));

    AppSettings settings;
    settings.AutoFormat = 3;
    int probes = 0;
    const auto exists = [&](const QString& path) {
        Require(path.startsWith(QStringLiteral("/pics/")));
        return ++probes <= taken;
    };
    const QString name =
        GenerateFileName(settings, tmpl, QDateTime(QDate(2013, 4, 9), QTime(14, 5, 7)), title,
                         QStringLiteral("/pics"), format, exists);
    Require(probes <= taken + 1);
    if (name.isEmpty())
        return 0;
    Require(name.toUtf8().size() <= 255);
    Require(!name.startsWith(QLatin1Char('.')));
    for (const QChar c : name)
        Require(c.unicode() >= 0x20 && c != QLatin1Char('/') && c.unicode() != 0x7F);
    const int expected = format >= 1 && format <= 5 ? format : 3;
    Require(FormatFromExtension(name) == expected);
    return 0;
}
