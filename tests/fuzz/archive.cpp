// The object archive reader on arbitrary bytes: whatever it accepts must write back to
// an archive that reads to the same objects, and must be safe to measure, hit and paint.
#include "document/DrawObj.h"
#include "document/DrawRedact.h"
#include "document/ObjArchive.h"
#include "imaging/Bitmap32.h"

#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Fonts need a GUI application; no display is wanted.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    auto objects = ReadObjectArchive(bytes);
    if (!objects)
        return 0;
    std::vector<const CDrawObj*> list;
    QImage canvas(32, 32, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(0);
    QPainter painter(&canvas);
    // Redactions outside a document paint no pixels beneath; their blocks are checked here.
    static Bitmap32 snapshot = [] {
        Bitmap32 b;
        b.Create(24, 20, Bitmap32::Format24);
        return b;
    }();
    for (const auto& object : *objects) {
        if (const auto* redact = dynamic_cast<const CDrawRedact*>(object.get()))
            (void)PixelateBlocks(snapshot, QPoint(-3, 5), redact->NormalizedRect(),
                                 redact->BlockSize());
        list.push_back(object.get());
        (void)object->GetBounds(true, true);
        (void)object->TestHit(0, 0, nullptr, false);
        (void)object->OverlapsRect(Rect(0, 0, 16, 16));
        object->Draw(painter);
    }
    painter.end();
    const QByteArray written = WriteObjectArchive(list);
    auto again = ReadObjectArchive(written);
    if (!again || again->size() != objects->size() || WriteObjectArchive([&] {
                                                          std::vector<const CDrawObj*> second;
                                                          for (const auto& object : *again)
                                                              second.push_back(object.get());
                                                          return second;
                                                      }()) != written)
        std::abort(); // what was read must survive a round trip unchanged
    return 0;
}
