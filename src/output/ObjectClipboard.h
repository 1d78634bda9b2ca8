#pragma once

#include <memory>
#include <vector>

#include <QImage>
#include <QList>
#include <QString>

class CDrawObj;
class CVellDoc;
class QClipboard;
class QMimeData;

// The clipboard target of drawing objects, understood by every running instance.
inline const QString kObjectMimeType = QStringLiteral("Vellumo.DrawObj");

// The objects painted on a transparent picture of their bounds (shadows included), for
// programs that do not read objects. Null for no objects.
QImage RenderObjectsPicture(const std::vector<const CDrawObj*>& objects);

// The objects' archive under kObjectMimeType, beside a PNG of them ("image/png" and
// "PNG"). Null for no objects.
std::unique_ptr<QMimeData> MakeObjectMimeData(const std::vector<const CDrawObj*>& objects);

// Whether Paste has objects or a picture to take.
bool CanPasteObjects(const QMimeData* data);

// Paste into a document that has a picture: the objects of the archive when one is
// offered, else the picture as a new image object. Returns what was pasted (the new
// selection); empty, with the document unchanged, when the archive is damaged or no
// picture decodes.
QList<CDrawObj*> PasteFromClipboard(CVellDoc& doc, const QMimeData* data);

// The copy and paste commands on the system clipboard.
void CopyObjects(const std::vector<const CDrawObj*>& objects, QClipboard& clipboard);
QList<CDrawObj*> PasteObjects(CVellDoc& doc, const QClipboard& clipboard);
