#include "pdffontset.h"

#include "pdfbytes.h"
#include "pdfdocument.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <hb-subset.h>

namespace r11::pdf {

namespace {

quint16 u16(const QByteArray &table, qsizetype at)
{
    if (at + 2 > table.size())
        return 0;
    return qFromBigEndian<quint16>(table.constData() + at);
}

qint16 s16(const QByteArray &table, qsizetype at)
{
    return qint16(u16(table, at));
}

// The face's PostScript name (name 6), Windows' entry before the Mac's, as
// font engines read it; blanks would end a PDF name.
QByteArray postScriptName(const QRawFont &raw)
{
    const QByteArray name = raw.fontTable("name");
    const int count = u16(name, 2);
    const int strings = u16(name, 4);
    QByteArray mac;
    for (int i = 0; i < count; ++i) {
        const qsizetype rec = 6 + qsizetype(i) * 12;
        const int platform = u16(name, rec);
        const int encoding = u16(name, rec + 2);
        if (u16(name, rec + 6) != 6)
            continue;
        const int length = u16(name, rec + 8);
        const qsizetype at = strings + u16(name, rec + 10);
        if (at + length > name.size())
            continue;
        if (platform == 3 && (encoding == 1 || encoding == 0)) {
            QString text;
            for (int k = 0; k + 1 < length; k += 2)
                text.append(QChar(u16(name, at + k)));
            return text.toLatin1().replace(' ', '_');
        }
        if (platform == 1 && mac.isEmpty())
            mac = name.mid(at, length);
    }
    if (!mac.isEmpty())
        return mac.replace(' ', '_');
    return raw.familyName().remove(QLatin1Char(' ')).toLatin1();
}

// Descriptor metrics in thousandths of the em, in the form and with the
// values Qt's writer takes from the font engine (hhea's ascender and
// descender, or OS/2's when hhea has none; head's box; post's underline).
struct Metrics {
    double ascent = 0, descent = 0, stemV = 0;
    double box[4] = {0, 0, 0, 0};
};

Metrics metricsOf(const QRawFont &raw, int unitsPerEm)
{
    Metrics m;
    const QByteArray head = raw.fontTable("head");
    const QByteArray hhea = raw.fontTable("hhea");
    const QByteArray os2 = raw.fontTable("OS/2");
    const QByteArray post = raw.fontTable("post");
    const double scale = 1000.0 / unitsPerEm;
    int ascender = s16(hhea, 4);
    int descender = s16(hhea, 6);
    if (ascender == 0 && descender == 0 && os2.size() >= 78) {
        ascender = s16(os2, 68);
        descender = s16(os2, 70);
        if (ascender == 0 && descender == 0) {
            ascender = u16(os2, 74);
            descender = -int(u16(os2, 76));
        }
    }
    m.ascent = ascender * scale;
    m.descent = descender * scale;
    m.stemV = s16(post, 10) * scale;
    for (int i = 0; i < 4; ++i)
        m.box[i] = s16(head, 36 + 2 * i) * scale;
    return m;
}

struct HbBlob {
    hb_blob_t *blob;
    ~HbBlob() { hb_blob_destroy(blob); }
};
struct HbFace {
    hb_face_t *face;
    ~HbFace() { hb_face_destroy(face); }
};

// True when the face has TrueType outlines (maxp's version 1.0), the only
// ones a FontFile2 holds. Qt's stand-in for a letter no font holds has no
// tables at all, and asking it for its family name reads through a null.
bool embeddable(const QRawFont &raw)
{
    if (!raw.isValid())
        return false;
    const QByteArray maxp = raw.fontTable("maxp");
    return maxp.size() >= 6 && u16(maxp, 0) == 1 && u16(maxp, 2) == 0 && !raw.fontTable("head").isEmpty();
}

// Tables a PDF reader draws TrueType glyphs from; layout tables stay out.
constexpr const char *kSubsetTables[]
    = {"head", "hhea", "maxp", "OS/2", "hmtx", "cmap", "loca", "glyf", "post", "name", "cvt ", "fpgm", "prep"};

} // namespace

PdfFont::PdfFont(const QRawFont &raw, int objectId) : raw_(raw), id_(objectId)
{
    resource_ = "F" + QByteArray::number(objectId);
    const QByteArray head = raw.fontTable("head");
    unitsPerEm_ = qMax<int>(16, u16(head, 18));
    horizontalMetrics_ = u16(raw.fontTable("hhea"), 34);
    hmtx_ = raw.fontTable("hmtx");
}

void PdfFont::grow(quint32 glyph)
{
    const size_t from = used_.size();
    const size_t size = std::max<size_t>(glyph + 1, from * 2);
    used_.resize(size, false);
    widths_.resize(size, 0);
    for (size_t g = from; g < size; ++g) {
        const qsizetype metric = qMin<qsizetype>(qsizetype(g), qMax(horizontalMetrics_ - 1, 0));
        const double advance = u16(hmtx_, metric * 4) * 1000.0 / unitsPerEm_;
        widths_[g] = int(std::floor(advance + 0.5));
    }
}

hb_face_t *PdfFont::sourceFace(bool *outlines) const
{
    hb_face_t *builder = hb_face_builder_create();
    *outlines = false;
    for (const char *tag : kSubsetTables) {
        const QByteArray table = raw_.fontTable(tag);
        if (table.isEmpty())
            continue;
        *outlines |= qstrcmp(tag, "glyf") == 0;
        hb_blob_t *blob
            = hb_blob_create(table.constData(), unsigned(table.size()), HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr);
        hb_face_builder_add_table(builder, hb_tag_from_string(tag, 4), blob);
        hb_blob_destroy(blob);
    }
    return builder;
}

QByteArray PdfFont::subset(hb_face_t *face) const
{
    hb_subset_input_t *input = hb_subset_input_create_or_fail();
    if (!input)
        return {};
    hb_set_t *glyphs = hb_subset_input_glyph_set(input);
    for (const quint32 g : drawn_)
        hb_set_add(glyphs, g);
    // The content names glyphs by the font's own indexes; unhinted, as readers
    // draw them. The missing-glyph box keeps its outline: it is what a letter
    // no font holds prints as (the subsetter would leave it empty).
    hb_subset_input_set_flags(
        input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    hb_face_t *result = hb_subset_or_fail(face, input);
    hb_subset_input_destroy(input);
    if (!result)
        return {};
    const HbBlob out {hb_face_reference_blob(result)};
    hb_face_destroy(result);
    unsigned length = 0;
    const char *data = hb_blob_get_data(out.blob, &length);
    return QByteArray(data, qsizetype(length));
}

QByteArray PdfFont::widthArray(const std::vector<quint32> &glyphs) const
{
    PdfBytes s;
    s << "/W [";
    for (size_t i = 0; i < glyphs.size();) {
        size_t j = i + 1;
        while (j < glyphs.size() && glyphs[j] == glyphs[j - 1] + 1)
            ++j;
        s.integer(glyphs[i]) << " [";
        for (size_t k = i; k < j; ++k) {
            s.integer(widths_[glyphs[k]]);
            s << (k + 1 < j ? " " : "]\n");
        }
        i = j;
    }
    s << "]";
    return s.toByteArray();
}

QByteArray PdfFont::toUnicode(hb_face_t *face, const std::vector<quint32> &glyphs) const
{
    // Each glyph stands for the lowest character that the font engine sends
    // to it, as Qt's writer says it: the same text comes out of both. Asked
    // of the characters the font's map holds, and of the Latin-1 ones, which
    // the engine may send to another's glyph (a tab, a no-break space to the
    // space): a few thousand instead of every character. Those beyond the
    // first plane (emoji) are asked one by one; a font holds few of them.
    hb_set_t *mapped = hb_set_create();
    hb_face_collect_unicodes(face, mapped);
    for (hb_codepoint_t c = 0; c < 0x100; ++c)
        hb_set_add(mapped, c);
    QString all;
    all.reserve(qsizetype(hb_set_get_population(mapped)));
    std::vector<char32_t> beyond;
    for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(mapped, &c);) {
        if (c >= 0x10000)
            beyond.push_back(char32_t(c));
        else if (c < 0xD800 || c > 0xDFFF)
            all.append(QChar(char16_t(c)));
    }
    hb_set_destroy(mapped);
    std::vector<char32_t> reverse(used_.size(), 0);
    const QList<quint32> indexes = raw_.glyphIndexesForString(all);
    for (qsizetype i = 0; i < indexes.size() && i < all.size(); ++i) {
        const quint32 g = indexes[i];
        if (g > 0 && g < reverse.size() && used_[g] && reverse[g] == 0)
            reverse[g] = all.at(i).unicode();
    }
    for (const char32_t c : beyond) {
        const QList<quint32> one = raw_.glyphIndexesForString(QString::fromUcs4(&c, 1));
        const quint32 g = one.value(0);
        if (one.size() == 1 && g > 0 && g < reverse.size() && used_[g] && reverse[g] == 0)
            reverse[g] = c;
    }
    PdfBytes s;
    s << "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
         "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
         "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<quint32> shown;
    for (const quint32 g : glyphs)
        if (g > 0 && reverse[g] != 0)
            shown.push_back(g);
    for (size_t i = 0; i < shown.size(); i += 100) {
        const size_t n = std::min<size_t>(100, shown.size() - i);
        s.integer(qint64(n)) << " beginbfchar\n";
        for (size_t k = i; k < i + n; ++k) {
            s << '<';
            s.hex4(quint16(shown[k])) << "> <";
            const char32_t c = reverse[shown[k]];
            if (c >= 0x10000) // UTF-16, as a pair of surrogates
                s.hex4(QChar::highSurrogate(c)).hex4(QChar::lowSurrogate(c));
            else
                s.hex4(quint16(c));
            s << ">\n";
        }
        s << "endbfchar\n";
    }
    s << "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return s.toByteArray();
}

bool PdfFont::write(PdfDocument &doc)
{
    use(0); // every subset has the missing-glyph glyph
    bool outlines = false;
    const HbFace face {sourceFace(&outlines)};
    // Only TrueType outlines go into a FontFile2; a font of other outlines
    // is refused rather than embedded without them.
    if (!outlines)
        return false;
    const QByteArray data = subset(face.face);
    if (data.isEmpty())
        return false;
    std::vector<quint32> glyphs = drawn_;
    std::sort(glyphs.begin(), glyphs.end());

    const int descriptor = doc.reserve();
    const int file = doc.reserve();
    const int cidFont = doc.reserve();
    const int unicode = doc.reserve();
    const QByteArray psName = postScriptName(raw_);
    const Metrics m = metricsOf(raw_, unitsPerEm_);

    PdfBytes s;
    s << "<</Type/FontDescriptor/FontName/";
    int tag = descriptor;
    for (int i = 0; i < 6; ++i) {
        s << char('A' + tag % 26);
        tag /= 26;
    }
    s << '+' << psName << "/Flags 4/FontBBox [";
    s.real(m.box[0]).real(m.box[1]).real(m.box[2]).real(m.box[3]);
    s << "]/ItalicAngle 0/Ascent ";
    s.real(m.ascent) << "/Descent ";
    s.real(m.descent) << "/CapHeight ";
    s.real(m.ascent) << "/StemV ";
    s.real(m.stemV) << "/FontFile2 ";
    s.integer(file) << " 0 R>>";
    doc.object(descriptor, s.data());

    s.clear();
    s << "/Length1 ";
    s.integer(data.size());
    doc.stream(file, s.data(), data);

    s.clear();
    s << "<</Type/Font/Subtype/CIDFontType2/BaseFont/" << psName
      << "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ";
    s.integer(descriptor) << " 0 R/CIDToGIDMap/Identity\n" << widthArray(glyphs) << ">>";
    doc.object(cidFont, s.data());

    doc.stream(unicode, {}, toUnicode(face.face, glyphs));

    s.clear();
    s << "<</Type/Font/Subtype/Type0/BaseFont/" << psName << "/Encoding/Identity-H/DescendantFonts[";
    s.integer(cidFont) << " 0 R]/ToUnicode ";
    s.integer(unicode) << " 0 R>>";
    doc.object(id_, s.data());
    return true;
}

PdfFont *PdfFontSet::font(const QRawFont &raw)
{
    if (!embeddable(raw))
        return nullptr;
    const QString key = raw.familyName() + QLatin1Char('/') + raw.styleName() + QLatin1Char('/')
        + QString::number(raw.weight()) + QLatin1Char('/') + QString::number(int(raw.style()));
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key)
            return fonts_[i].get();
    keys_.push_back(key);
    fonts_.push_back(std::make_unique<PdfFont>(raw, doc_.reserve()));
    return fonts_.back().get();
}

bool PdfFontSet::writeAll()
{
    bool ok = true;
    for (const auto &f : fonts_)
        ok = f->write(doc_) && ok;
    return ok;
}

} // namespace r11::pdf
