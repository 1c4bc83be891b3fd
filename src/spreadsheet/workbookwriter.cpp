/*
 * Writes rows and filters to an xlsx file through libxlsxwriter, in its constant-memory mode. The
 * constructor opens the workbook and the rows sheet, begin writes the header and picks the column
 * formats, addRow appends one row at a time, and finish sets the widths, adds the filters sheet
 * and closes the file. The order matters, because in this mode a row already passed cannot be
 * written again. Book holds the library's objects between these calls and frees them when the
 * workbook is given up; library errors become exceptions through check and fail.
 */
#include "workbookwriter.h"

#include "base/errors.h"
#include "base/systemerror.h"
#include "data/dataset.h"

#include <QDateTime>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <xlsxwriter.h>

namespace r11::spreadsheet {

namespace {

constexpr qsizetype kSheetNameMax = LXW_SHEETNAME_MAX;
// The sheet has 1048576 rows, which leaves 1048575 for data.
constexpr qint64 kMaxRows = LXW_ROW_MAX - 1; // the header takes the first
constexpr int kMaxWidth = 60; // characters: a long text wraps no column off the screen
constexpr int kDateWidth = 10; // dd/mm/yyyy

// libxlsxwriter says what went wrong in English on standard error, at the
// close of a workbook it could not write; the caller's message says it in
// the program's words, so that one line stays one line. Only the close
// call is muted, and standard error comes back whatever happens.
class MutedStandardError {
public:
    MutedStandardError()
    {
        // Text already buffered is flushed first, so that it still reaches the real standard
        // error.
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // If either descriptor could not be had, nothing is redirected and the library's messages
        // simply stay visible.
        if (saved_ >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~MutedStandardError()
    {
        // Flushed while the descriptor still points at /dev/null, so that what the library left in
        // the buffer is dropped and does not appear after the restore.
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    MutedStandardError(const MutedStandardError &) = delete;
    MutedStandardError &operator=(const MutedStandardError &) = delete;

private:
    int saved_ = -1;
};

QString libraryReason(int code)
{
    // The zip errors share one text, since the user can do nothing different about each; a code
    // not listed keeps its number and the library's own wording.
    switch (code) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return QStringLiteral("falta memória");
    case LXW_ERROR_CREATING_XLSX_FILE: return QStringLiteral("não foi possível criar o arquivo");
    case LXW_ERROR_CREATING_TMPFILE: return QStringLiteral("não foi possível criar um arquivo temporário");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE: return QStringLiteral("a compactação do arquivo falhou");
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("um texto passa de %1 caracteres, o máximo de uma célula").arg(32767);
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE: return QStringLiteral("a planilha passaria do limite de linhas");
    default:
        return QStringLiteral("erro %1 da biblioteca de planilhas (%2)")
            .arg(code)
            .arg(QString::fromUtf8(lxw_strerror(lxw_error(code))));
    }
}

// The width of a text in a cell, in characters, as a column fits it.
int widthOf(const QString &text)
{
    return int(std::min<qsizetype>(text.size(), kMaxWidth));
}

bool isNumber(int type)
{
    // Types outside this list, bool among them, are written by addRow as text.
    switch (type) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double: return true;
    default: return false;
    }
}

bool isWhole(data::FieldType type)
{
    return type == data::FieldType::SByte || type == data::FieldType::Int16 || type == data::FieldType::Int32
        || type == data::FieldType::Int64;
}

// The number format of a column, as its declaration gives it: its decimals
// for a fixed scale, none for a whole number, the spreadsheet's own otherwise.
std::string numberFormatOf(const data::ColumnInfo &column)
{
    // A scale of 2 gives "#,##0.00". A scale of 0 with precision 10 gives "0", and with precision
    // 0 it gives no format unless the type is whole. A scale above 30 gets no decimals format.
    if (column.scale > 0 && column.scale <= 30)
        return "#,##0." + std::string(size_t(column.scale), '0');
    if (isWhole(column.type) || (column.scale == 0 && column.precision > 0))
        return "0";
    return {};
}

lxw_datetime excelDate(const QDate &date, const QTime &time = QTime(0, 0))
{
    // The milliseconds travel as a fraction of the seconds: 5 s and 250 ms become 5.25.
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second() + time.msec() / 1000.0};
}

} // namespace

QString sheetNameFrom(const QString &text)
{
    // "'Lotes 1/2'" comes out as "Lotes 1-2": the slash is replaced in the loop, then the
    // apostrophes are taken off each end.
    QString name;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            continue;
        name += QStringLiteral("[]:*?/\\").contains(c) ? QLatin1Char('-') : c;
    }
    name = name.trimmed();
    // Excel refuses a name that begins or ends with an apostrophe, and counts UTF-16 units.
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    name.truncate(kSheetNameMax);
    // The cut may fall inside a surrogate pair; its first half alone would not be valid text.
    if (name.size() > 0 && name.back().isHighSurrogate())
        name.chop(1);
    // Trailing apostrophes are removed after the cut, because the cut itself can bring one to the
    // end.
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("Relatório") : name;
}

// What the library holds for one workbook. The sheets and formats belong to the workbook and go
// when it is freed, so these pointers are only borrowed. A null workbook means that it was never
// made or that finish has handed it to the close. The vectors columns, columnFormats and widths
// run in parallel, one entry per column, and begin sizes them together.
struct WorkbookWriter::Book {
    std::string fileName;
    std::string scratch;
    lxw_workbook *workbook = nullptr;
    lxw_worksheet *sheet = nullptr;
    std::vector<lxw_worksheet *> sheets; // each has a scratch file in constant memory
    lxw_format *header = nullptr;
    lxw_format *date = nullptr;
    lxw_format *dateTime = nullptr;
    std::map<std::string, lxw_format *> numberFormats;
    QVector<data::ColumnInfo> columns;
    std::vector<lxw_format *> columnFormats; // a number's format, per column
    std::vector<int> widths; // characters, per column

    ~Book()
    {
        // After finish has closed the workbook there is nothing left to free, and the pointers in
        // sheets are no longer valid.
        if (!workbook)
            return;
        // libxlsxwriter closes a sheet's scratch file only when it writes the
        // workbook; a workbook given up would keep them open.
        for (lxw_worksheet *s : sheets)
            if (s->optimize_tmpfile) {
                std::fclose(s->optimize_tmpfile);
                s->optimize_tmpfile = nullptr;
            }
        lxw_workbook_free(workbook);
    }

    lxw_format *numberFormat(const std::string &text)
    {
        if (text.empty())
            return nullptr;
        // The reference points into the map, so the assignment below fills the entry itself and
        // columns with the same format text share one format. If the library returns null, the
        // entry stays null and the next call tries again.
        lxw_format *&format = numberFormats[text];
        if (!format) {
            format = workbook_add_format(workbook);
            if (format)
                format_set_num_format(format, text.c_str());
        }
        return format;
    }
};

WorkbookWriter::WorkbookWriter(WorkbookRequest request) : request_(std::move(request)), book_(std::make_unique<Book>())
{
    // book_ is already built here, so if a step below throws, its destructor still releases the
    // workbook and the scratch file.
    Book &b = *book_;
    b.fileName = request_.fileName.toStdString();
    b.scratch = request_.scratchFolder.toStdString();
    lxw_workbook_options options {};
    // Finished rows go to a scratch file and not to memory, which is why cells must be written in
    // row order.
    options.constant_memory = LXW_TRUE;
    // With no scratch folder given, the library picks its own temporary directory.
    options.tmpdir = b.scratch.empty() ? nullptr : b.scratch.data();
    // A full sheet of the report's rows stays far under the 4 GiB a plain zip
    // member may have; ZIP64 would only risk readers that lack it.
    options.use_zip64 = LXW_FALSE;
    b.workbook = workbook_new_opt(b.fileName.c_str(), &options);
    if (!b.workbook)
        fail(QStringLiteral("criar a pasta de trabalho"), LXW_ERROR_MEMORY_MALLOC_FAILED);
    const std::string sheetName = sheetNameFrom(request_.sheetName).toStdString();
    {
        // A sheet in constant memory opens its scratch file at once.
        errno = 0;
        b.sheet = workbook_add_worksheet(b.workbook, sheetName.c_str());
        if (b.sheet)
            b.sheets.push_back(b.sheet);
        if (!b.sheet) {
            // Kept before the callback runs, which may change errno.
            const int error = errno;
            if (error != 0 && request_.writeFailed)
                request_.writeFailed(error);
            fail(QStringLiteral("criar a folha"), LXW_ERROR_CREATING_TMPFILE);
        }
    }
    b.header = workbook_add_format(b.workbook);
    b.date = workbook_add_format(b.workbook);
    b.dateTime = workbook_add_format(b.workbook);
    if (!b.header || !b.date || !b.dateTime)
        fail(QStringLiteral("criar os formatos"), LXW_ERROR_MEMORY_MALLOC_FAILED);
    format_set_bold(b.header);
    format_set_num_format(b.date, "dd/mm/yyyy");
    format_set_num_format(b.dateTime, "dd/mm/yyyy hh:mm:ss");
}

WorkbookWriter::~WorkbookWriter() = default;

void WorkbookWriter::fail(const QString &what, int code) const
{
    // A scratch file fails for a reason the system knows, such as a full disk, so errno says more
    // than the library's code when it is set.
    const QString reason = code == LXW_ERROR_CREATING_TMPFILE && errno != 0 ? systemReason(errno) : libraryReason(code);
    throw Error(QStringLiteral("Não foi possível gravar a planilha (%1): %2").arg(what, reason));
}

void WorkbookWriter::check(int code, const QString &what) const
{
    if (code != LXW_NO_ERROR)
        fail(what, code);
}

void WorkbookWriter::begin(const QVector<data::ColumnInfo> &columns)
{
    // A reader that starts over would send its rows again, and those already in the sheet cannot
    // be taken back. Before the first row a second begin is accepted and resets the columns,
    // formats and widths.
    if (rows_ > 0)
        throw Error(
            QStringLiteral("A conexão com o banco de dados caiu durante a escrita da planilha; tente outra vez."));
    Book &b = *book_;
    if (columns.size() > LXW_COL_MAX)
        fail(QStringLiteral("cabeçalho"), LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
    b.columns = columns;
    b.columnFormats.assign(size_t(columns.size()), nullptr);
    b.widths.assign(size_t(columns.size()), 0);
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const std::string name = columns[c].name.toStdString();
        check(worksheet_write_string(b.sheet, 0, lxw_col_t(c), name.c_str(), b.header), QStringLiteral("cabeçalho"));
        b.widths[size_t(c)] = widthOf(columns[c].name) + 2; // the autofilter's button takes room
        // Null for a column without a format of its own, which leaves the number in the
        // spreadsheet's general format.
        b.columnFormats[size_t(c)] = b.numberFormat(numberFormatOf(columns[c]));
    }
}

void WorkbookWriter::addRow(const QVector<QVariant> &values)
{
    Book &b = *book_;
    if (rows_ >= kMaxRows)
        fail(QStringLiteral("linha %1").arg(rows_ + 1), LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
    // The header is on row 0, so the first data row, with rows_ still 0, goes to row 1.
    const lxw_row_t at = lxw_row_t(rows_ + 1);
    // Values beyond the declared columns are dropped, and a shorter row leaves its last cells
    // empty.
    const qsizetype count = std::min(values.size(), qsizetype(b.widths.size()));
    for (qsizetype c = 0; c < count; ++c) {
        const QVariant &value = values[c];
        // A null writes no cell at all, so it stays apart from a zero or an empty text.
        if (!value.isValid() || value.isNull())
            continue;
        const lxw_col_t col = lxw_col_t(c);
        int &width = b.widths[size_t(c)];
        lxw_error code = LXW_NO_ERROR;
        const int type = value.typeId();
        if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
            // As the CSV and the page show it: the day, without its time.
            const QDate day = type == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
            lxw_datetime when = excelDate(day);
            code = worksheet_write_datetime(b.sheet, at, col, &when, b.date);
            width = std::max(width, kDateWidth);
        } else if (isNumber(type)) {
            const double number = value.toDouble();
            code = worksheet_write_number(b.sheet, at, col, number, b.columnFormats[size_t(c)]);
            // The text measured has no thousands separator, hence the extra character: 1234.5 with
            // scale 2 measures "1234.50", 7 characters, and 8 fit "1,234.50". A negative scale
            // counts as no decimals.
            width = std::max(width, widthOf(QString::number(number, 'f', std::max(0, b.columns[c].scale))) + 1);
        } else {
            const QString text = value.toString();
            code = worksheet_write_string(b.sheet, at, col, text.toStdString().c_str(), nullptr);
            width = std::max(width, widthOf(text));
        }
        check(code, QStringLiteral("linha %1, coluna %2").arg(rows_ + 1).arg(b.columns[c].name));
    }
    // Counted only once the whole row is in, so the messages above number the row being written
    // from 1.
    ++rows_;
    if (rowWritten)
        rowWritten(rows_);
}

void WorkbookWriter::writeFilters(const QList<WorkbookFilter> &filters)
{
    Book &b = *book_;
    lxw_worksheet *sheet = workbook_add_worksheet(b.workbook, "Filtros");
    // Listed as soon as it exists, because this sheet has a scratch file too, which ~Book and
    // finish must be able to find.
    if (sheet)
        b.sheets.push_back(sheet);
    if (!sheet)
        fail(QStringLiteral("folha de filtros"), LXW_ERROR_CREATING_TMPFILE);
    const QString what = QStringLiteral("folha de filtros");
    check(worksheet_write_string(sheet, 0, 0, "Filtro", b.header), what);
    check(worksheet_write_string(sheet, 0, 1, "Valor", b.header), what);
    int captionWidth = 8;
    int valueWidth = 8;
    for (qsizetype i = 0; i < filters.size(); ++i) {
        const WorkbookFilter &filter = filters[i];
        const lxw_row_t at = lxw_row_t(i + 1);
        check(worksheet_write_string(sheet, at, 0, filter.caption.toStdString().c_str(), nullptr), what);
        captionWidth = std::max(captionWidth, widthOf(filter.caption));
        const QVariant &value = filter.value;
        // An invalid date fails this test and is left to the branches below; a null value leaves
        // its caption with an empty cell.
        if (value.typeId() == QMetaType::QDate && value.toDate().isValid()) {
            lxw_datetime when = excelDate(value.toDate());
            check(worksheet_write_datetime(sheet, at, 1, &when, b.date), what);
            valueWidth = std::max(valueWidth, kDateWidth);
        } else if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid()) {
            const QDateTime moment = value.toDateTime();
            lxw_datetime when = excelDate(moment.date(), moment.time());
            check(worksheet_write_datetime(sheet, at, 1, &when, b.dateTime), what);
            // The nine more characters are the space and hh:mm:ss.
            valueWidth = std::max(valueWidth, kDateWidth + 9);
        } else if (isNumber(value.typeId())) {
            check(worksheet_write_number(sheet, at, 1, value.toDouble(), nullptr), what);
            valueWidth = std::max(valueWidth, widthOf(value.toString()));
        } else if (!value.isNull()) {
            check(worksheet_write_string(sheet, at, 1, value.toString().toStdString().c_str(), nullptr), what);
            valueWidth = std::max(valueWidth, widthOf(value.toString()));
        }
    }
    check(worksheet_set_column(sheet, 0, 0, captionWidth + 1, nullptr), what);
    check(worksheet_set_column(sheet, 1, 1, valueWidth + 1, nullptr), what);
}

void WorkbookWriter::finish(const QList<WorkbookFilter> &filters)
{
    Book &b = *book_;
    // The pointer is cleared just before the close, so this also refuses a second try after a
    // close that failed.
    if (!b.workbook)
        throw Error(QStringLiteral("A planilha já foi gravada."));
    const QString what = QStringLiteral("folha das linhas");
    // The widths are set only now because any row may have widened its column.
    for (size_t c = 0; c < b.widths.size(); ++c)
        check(worksheet_set_column(b.sheet, lxw_col_t(c), lxw_col_t(c), b.widths[c] + 1, nullptr), what);
    worksheet_freeze_panes(b.sheet, 1, 0);
    // The range takes in the header: with 5 rows it covers rows 0 to 5. Without columns the last
    // index would wrap below zero, so no filter is set.
    if (!b.widths.empty())
        check(worksheet_autofilter(b.sheet, 0, 0, lxw_row_t(rows_), lxw_col_t(b.widths.size() - 1)), what);
    writeFilters(filters);
    // The rows wait in the sheet's scratch file, written with no check of
    // their own: a scratch file that could not take them fails the workbook.
    if (FILE *rowsFile = b.sheet->optimize_tmpfile; rowsFile && (std::fflush(rowsFile) != 0 || std::ferror(rowsFile))) {
        // The stream's error flag may come from an earlier write whose errno is gone; EIO then
        // stands in for it. The workbook is still open at this point, and ~Book frees it.
        const int error = errno != 0 ? errno : EIO;
        if (request_.writeFailed)
            request_.writeFailed(error);
        throw Error(QStringLiteral("Não foi possível gravar a planilha: %1").arg(systemReason(error)));
    }
    if (writingFile)
        writingFile();
    // A close that fails frees the workbook but may leave the scratch files
    // of the sheets it had not reached open: they are known by their inode.
    struct Scratch {
        int fd;
        dev_t device;
        ino_t inode;
    };
    std::vector<Scratch> scratch;
    // Collected before the close, because afterwards the sheets may be freed and cannot be asked
    // for their files.
    for (lxw_worksheet *s : b.sheets) {
        struct stat st {};
        if (s->optimize_tmpfile && ::fstat(fileno(s->optimize_tmpfile), &st) == 0)
            scratch.push_back({fileno(s->optimize_tmpfile), st.st_dev, st.st_ino});
    }
    // Taken out of the book first, so that ~Book does not free it a second time.
    lxw_workbook *workbook = std::exchange(b.workbook, nullptr); // closed is freed, failed or not
    errno = 0;
    lxw_error code;
    int error;
    {
        // The optional makes the muting a choice at run time, while the end of the block still
        // restores standard error before anything is thrown.
        std::optional<MutedStandardError> muted;
        if (request_.muteLibraryMessages)
            muted.emplace();
        code = workbook_close(workbook);
        // Read inside the block, because restoring standard error makes system calls that may
        // overwrite errno.
        error = errno;
    }
    if (code != LXW_NO_ERROR) {
        // A descriptor number the library has closed may already belong to another file. Only one
        // that still shows the same device and inode is the scratch file left open, and only that
        // one is closed.
        for (const Scratch &f : scratch) {
            struct stat st {};
            if (::fstat(f.fd, &st) == 0 && st.st_dev == f.device && st.st_ino == f.inode)
                ::close(f.fd);
        }
        if (error != 0 && request_.writeFailed)
            request_.writeFailed(error);
        throw Error(QStringLiteral("Não foi possível gravar a planilha: %1")
                        .arg(error != 0 ? systemReason(error) : libraryReason(code)));
    }
}

void writeRows(const data::Dataset &dataset, data::RowReader &writer)
{
    writer.begin(dataset.columns());
    QVector<QVariant> values(dataset.columnCount());
    for (int row = 0; row < dataset.recordCount(); ++row) {
        for (int column = 0; column < dataset.columnCount(); ++column)
            values[column] = dataset.valueAt(row, column);
        // The row is handed over by move, so a fresh vector of full length is made for the next
        // one; indexing into the moved one would be out of range.
        writer.row(std::move(values));
        values = QVector<QVariant>(dataset.columnCount());
    }
    writer.end(dataset.columns());
}

} // namespace r11::spreadsheet
