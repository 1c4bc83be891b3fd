#include "pdfcontent.h"

#include "banding/fontcache.h"
#include "banding/glyphplacement.h"
#include "base/errors.h"
#include "pdffontset.h"

#include <QGlyphRun>
#include <QTextLayout>
#include <charconv>
#include <cmath>

namespace r11::pdf {

using banding::BoxPrim;
using banding::FontEntry;
using banding::ImagePrim;
using banding::kRefDpi;
using banding::LinePrim;
using banding::Page;
using banding::Primitive;
using banding::TextPrim;

namespace {

constexpr double kRefPerPoint = kRefDpi / 72.0;
constexpr double kOutlineWidth = 0.5 * kRefPerPoint;
constexpr int kSquareCap = 2, kFlatCap = 0;
constexpr int kMiterJoin = 0, kBevelJoin = 2;
constexpr int kOutlineMiter = 2; // QPen's miter limit

// A glyph may sit this far (device units) right of its place, never left: far
// under what readers print or paint, so they place it where the page says.
constexpr double kPlaceTolerance = 2e-6;

constexpr int kMaxShiftDecimals = 7;

// Fractions of a glyph run's positions come in 64ths; six decimals write them exactly.
constexpr int kPositionDecimals = 6;

// floor() for the magnitudes of glyph shifts, without a library call.
double floorOf(double v)
{
    const double t = double(qint64(v));
    return t > v ? t - 1 : t;
}

// The number as a reader parses it, whatever the locale's decimal point.
double parsedReal(const QByteArray &written)
{
    double value = 0;
    std::from_chars(written.constData(), written.constData() + written.size(), value);
    return value;
}

} // namespace

PdfContent::PdfContent(PdfFontSet &fonts, ImageName images) : fonts_(fonts), images_(std::move(images)) {}

QByteArrayView PdfContent::write(const Page &page, double heightPt)
{
    out_.clear();
    state_ = State();
    inText_ = false;
    out_ << "/GSa gs\n";
    out_.real(72.0 / kRefDpi) << "0 0 ";
    out_.real(-72.0 / kRefDpi) << "0 ";
    out_.real(heightPt) << "cm\n";
    for (const Primitive &item : page.items)
        std::visit(*this, item);
    flushLines();
    endText();
    return out_.data();
}

PdfContent::FontUse PdfContent::fontUse(const QRawFont &raw)
{
    FontUse use;
    use.font = fonts_.font(raw);
    if (!use.font)
        return use;
    PdfBytes size;
    size.real(raw.pixelSize());
    use.size = size.toByteArray();
    use.points = parsedReal(use.size);
    return use;
}

const PdfContent::FontUse &PdfContent::fontUse(FontEntry &entry)
{
    auto it = entries_.find(&entry);
    if (it == entries_.end()) {
        const FontUse use = fontUse(entry.rawFont());
        // The text's own font stands in for the letters no font holds: it must be there.
        if (!use.font)
            throw Error(QStringLiteral("A fonte \"%1\" do relatório não tem contornos TrueType e não pode ser "
                                       "incorporada ao PDF.")
                            .arg(entry.font().family()));
        it = entries_.insert(&entry, use);
    }
    return it.value();
}

void PdfContent::setFill(QRgb color)
{
    if (state_.fillSet && state_.fill == color)
        return;
    const QColor c = QColor::fromRgba(color);
    out_.real(c.redF()).real(c.greenF()).real(c.blueF()) << "rg\n";
    state_.fill = color;
    state_.fillSet = true;
}

void PdfContent::setStroke()
{
    if (state_.strokeSet)
        return;
    out_ << "0 0 0 RG\n";
    state_.strokeSet = true;
}

void PdfContent::setPen(double width, int cap, int join, int miter)
{
    setStroke();
    if (width != state_.lineWidth) {
        out_.real(width) << "w\n";
        state_.lineWidth = width;
    }
    if (cap != state_.cap) {
        out_.integer(cap) << " J\n";
        state_.cap = cap;
    }
    if (join != state_.join) {
        out_.integer(join) << " j\n";
        state_.join = join;
    }
    if (miter > 0 && miter != state_.miter) {
        out_.integer(miter) << " M\n";
        state_.miter = miter;
    }
}

void PdfContent::endText()
{
    if (inText_) {
        out_ << "ET\n";
        inText_ = false;
    }
}

void PdfContent::operator()(const BoxPrim &box)
{
    flushLines();
    const bool fill = box.fill.isValid() && box.fill.alpha() != 0;
    if (!fill && !box.outline)
        return;
    endText();
    if (fill)
        setFill(box.fill.rgba());
    if (box.outline)
        setPen(kOutlineWidth, kSquareCap, kMiterJoin, kOutlineMiter);
    const QRectF r = banding::refRect(box.rect);
    out_.real(r.x()).real(r.y()).real(r.width()).real(r.height()) << "re\n";
    out_ << (box.outline ? (fill ? "B\n" : "S\n") : "f\n");
}

void PdfContent::operator()(const LinePrim &line)
{
    if (!lines_.isEmpty() && line.widthPt != linesWidth_)
        flushLines();
    linesWidth_ = line.widthPt;
    lines_.append(QLineF(banding::refPoint(line.from), banding::refPoint(line.to)));
}

void PdfContent::flushLines()
{
    if (lines_.isEmpty())
        return;
    endText();
    setPen(linesWidth_ * kRefPerPoint, kFlatCap, kBevelJoin, 0);
    // All in one path, stroked once: where rules cross they are painted once.
    for (const QLineF &l : std::as_const(lines_)) {
        out_.real(l.x1()).real(l.y1()) << "m\n";
        out_.real(l.x2()).real(l.y2()) << "l\n";
        if (l.p1() == l.p2())
            out_ << "h\n";
    }
    out_ << "S\n";
    lines_.clear();
}

void PdfContent::operator()(const ImagePrim &image)
{
    flushLines();
    const QRectF r = banding::refRect(image.rect);
    if (image.image.isNull() || r.isEmpty())
        return; // as the painter draws it: nothing
    endText();
    const int w = image.image.width();
    const int h = image.image.height();
    out_ << "q\n";
    out_.real(r.width() / w) << "0 0 ";
    out_.real(r.height() / h).real(r.x()).real(r.y()) << "cm\n";
    out_.integer(w) << " 0 0 ";
    out_.integer(-h) << " 0 ";
    out_.integer(h) << " cm/" << images_(image.image) << " Do\nQ\n";
}

void PdfContent::operator()(const TextPrim &text)
{
    flushLines();
    FontEntry &entry = banding::fontEntry(text.font);
    indexes_.clear();
    positions_.clear();
    if (!banding::placeGlyphs(entry, text, indexes_, positions_)) {
        shaped(text, entry);
        return;
    }
    if (indexes_.isEmpty())
        return;
    const FontUse &use = fontUse(entry);
    showGlyphs(use, text.color.rgba(), indexes_.constData(), positions_.constData(), indexes_.size());
}

void PdfContent::showGlyphs(
    const FontUse &use, const QRgb color, const quint32 *glyphs, const QPointF *positions, qsizetype n)
{
    if (!inText_) {
        out_ << "BT\n1 0 0 -1 0 0 Tm\n";
        inText_ = true;
        lineOrigin_ = QPointF();
    }
    setFill(color);
    if (state_.font != use.font || state_.size != use.size) {
        out_ << '/' << use.font->resourceName() << ' ' << use.size << "Tf\n";
        state_.font = use.font;
        state_.size = use.size;
    }
    const double unit = use.points / 1000; // device units per thousandth of the size
    double x = 0; // where a reader has the next glyph, device units
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF &p = positions[i];
        if (i == 0 || p.y() != positions[i - 1].y()) {
            if (i > 0)
                out_ << ")]TJ\n";
            // Td moves from the line's origin, and the text space is upside down.
            out_.fixed(p.x() - lineOrigin_.x(), kPositionDecimals) << ' ';
            out_.fixed(lineOrigin_.y() - p.y(), kPositionDecimals) << " Td[(";
            lineOrigin_ = p;
            x = p.x();
        } else {
            // The glyph's own advance, then a shift to where it belongs: the
            // shortest number that keeps it within the tolerance, never left of it.
            const double exact = (x - p.x()) / unit;
            const double lowest = exact - kPlaceTolerance / unit;
            double shift = 0;
            int decimals = 0;
            for (double scale = 1;; ++decimals, scale *= 10) {
                shift = floorOf(exact * scale) / scale;
                if (shift >= lowest || decimals == kMaxShiftDecimals)
                    break;
            }
            if (shift != 0) {
                out_ << ')';
                out_.fixed(shift, decimals) << '(';
            }
            x -= shift * unit;
        }
        const int width = use.font->use(glyphs[i]);
        out_.glyph(quint16(glyphs[i]));
        x += width * unit;
    }
    out_ << ")]TJ\n";
}

void PdfContent::shaped(const TextPrim &text, FontEntry &entry)
{
    // Laid out as the painter lays out a text drawn at a point: left to
    // right, one line, at the reference resolution.
    QTextLayout layout(text.text, entry.font(), banding::referenceDevice());
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    const QPointF origin = banding::shapedOrigin(entry, text);
    // The painter places glyphs in 64ths of a unit from the origin it rounds so.
    const double ox = std::round(origin.x() * 64) / 64;
    const double oy = std::round(origin.y() * 64) / 64 - line.ascent();
    const QRectF clip = banding::shapedClip(text);

    endText();
    const State saved = state_;
    out_ << "q\n";
    out_.real(clip.x()).real(clip.y()).real(clip.width()).real(clip.height()) << "re W n\n";
    // The glyphs run by run, each with its font, in the line's order: the
    // painter draws them so, in one piece for each stretch of one font. The
    // line is asked once for all its runs (asking per letter searched the
    // whole line each time: quadratic in a long text); QTextLine gives them
    // unmerged, in the line's order, where QTextLayout would merge the runs
    // of one font. A letter no font holds, or only a font that cannot be
    // embedded, is the text font's missing-glyph box (glyph 0), as readers
    // draw an unknown glyph.
    struct Placed {
        FontUse use;
        quint32 glyph;
        QPointF at;
    };
    std::vector<Placed> placed;
    placed.reserve(size_t(text.text.size()));
    for (const QGlyphRun &run : line.glyphRuns()) {
        FontUse use = fontUse(run.rawFont());
        const bool held = use.font != nullptr;
        if (!held)
            use = fontUse(entry);
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        // In the run's own order, a right-to-left run's too: the order the
        // painter draws them in, and so Qt's writer.
        for (qsizetype k = 0; k < glyphs.size(); ++k)
            placed.push_back({use, held ? glyphs[k] : 0, QPointF(ox + positions[k].x(), oy + positions[k].y())});
    }
    setFill(text.color.rgba());
    // Glyph by glyph, each moved to from the one before in the numbers Qt's
    // writer writes: shaped positions have fractions, and a reader must sum
    // them as it sums Qt's to read the same boxes.
    for (size_t i = 0; i < placed.size();) {
        const FontUse use = placed[i].use;
        out_ << "BT\n/" << use.font->resourceName() << ' ' << use.size << "Tf 1 0 0 -1 0 0 Tm\n";
        double lastX = 0, lastY = 0;
        for (; i < placed.size() && placed[i].use.font == use.font && placed[i].use.size == use.size; ++i) {
            use.font->use(placed[i].glyph);
            out_.real(placed[i].at.x() - lastX).real(lastY - placed[i].at.y()) << "Td <";
            out_.hex4(quint16(placed[i].glyph)) << "> Tj\n";
            lastX = placed[i].at.x();
            lastY = placed[i].at.y();
        }
        out_ << "ET\n";
    }
    endText();
    out_ << "Q\n";
    state_ = saved;
}

} // namespace r11::pdf
