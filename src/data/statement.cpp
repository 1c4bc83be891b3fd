#include "statement.h"

#include "base/errors.h"
#include "dataset.h"
#include "drivermessage.h"
#include "rowreader.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <sqlite3.h>

namespace r11::data {

namespace {

// The ":name" placeholders of a statement text, as spelled, skipping string
// literals, quoted identifiers and comments (where a colon is just a colon).
QStringList placeholders(const QString &sql)
{
    QStringList names;
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = int(sql.indexOf(c, i + 1));
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            const int end = int(sql.indexOf(QLatin1Char('\n'), i));
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const int end = int(sql.indexOf(QLatin1String("*/"), i + 2));
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char(':') && i + 1 < n
            && (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))) {
            int j = i + 1;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                ++j;
            const QString name = sql.mid(i, j - i);
            if (!names.contains(name))
                names.append(name);
            i = j - 1;
        }
    }
    return names;
}

// A result repeats few dates over many rows, and each local-time conversion
// asks the system for its time zone again: known texts are remembered.
QDateTime parseCanonical(const QString &text)
{
    static QHash<QString, QDateTime> known;
    const auto it = known.constFind(text);
    if (it != known.constEnd())
        return *it;
    QDateTime dt = QDateTime::fromString(text, QLatin1String(kCanonicalDateTimeFormat));
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (known.size() > 4096)
        known.clear();
    known.insert(text, dt);
    return dt;
}

bool looksCanonical(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"));
    return text.size() == 19 && re.match(text).hasMatch();
}

// Converts a driver value to the column's delivered type. An expression
// column (no declared type) takes the type of its first non-null value.
QVariant convert(ColumnInfo &col, const QVariant &raw)
{
    if (raw.isNull())
        return {};
    if (col.type == FieldType::Unknown) {
        switch (raw.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong: col.type = FieldType::Int64; break;
        case QMetaType::Double: col.type = FieldType::Double; break;
        case QMetaType::QByteArray: col.type = FieldType::Blob; break;
        case QMetaType::QDate:
        case QMetaType::QDateTime: col.type = FieldType::DateTimeStamp; break;
        default:
            // The embedded database binds dates as canonical text; an
            // expression that returns a bound date comes back that way.
            col.type = looksCanonical(raw.toString()) ? FieldType::DateTimeStamp : FieldType::String;
        }
    }
    switch (col.type) {
    case FieldType::SByte:
    case FieldType::Int16:
    case FieldType::Int32: return raw.toInt();
    case FieldType::Int64:
    case FieldType::Bcd: {
        bool ok = false;
        const qlonglong v = raw.toLongLong(&ok);
        return ok ? QVariant(v) : QVariant(raw.toDouble());
    }
    case FieldType::FmtBcd:
    case FieldType::Double: return raw.toDouble();
    case FieldType::DateTime:
    case FieldType::DateTimeStamp:
        if (raw.typeId() == QMetaType::QDateTime)
            return raw;
        if (raw.typeId() == QMetaType::QDate)
            return QDateTime(raw.toDate(), QTime(0, 0));
        return parseCanonical(raw.toString());
    case FieldType::Blob: return raw.toByteArray();
    case FieldType::String:
    case FieldType::Unknown: break;
    }
    return raw.toString();
}

ColumnInfo describeColumn(const QSqlQuery &q, const QSqlRecord &rec, int i)
{
    const QString name = rec.fieldName(i);
    const QVariant handle = q.result()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0) {
        auto *stmt = *static_cast<sqlite3_stmt *const *>(handle.constData());
        const char *decl = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
        return describeDeclaredType(name, decl ? QString::fromUtf8(decl) : QString());
    }
    // Production driver: precision and scale from the field description.
    const QSqlField field = rec.field(i);
    ColumnInfo info;
    info.name = name;
    // PostgreSQL folds an unquoted name to lower case where production folds
    // it to upper case; a quoted name ("Data") keeps the case it was written in.
    if (q.driver() && q.driver()->dbmsType() == QSqlDriver::PostgreSQL && name == name.toLower())
        info.name = name.toUpper();
    switch (field.metaType().id()) {
    case QMetaType::Double:
        info.precision = field.length() > 0 ? int(field.length()) : 0;
        info.scale = field.precision();
        info.sourceType = info.scale == 0 && info.precision > 0 ? FieldType::Bcd : FieldType::FmtBcd;
        break;
    case QMetaType::Int:
    case QMetaType::LongLong: info.sourceType = FieldType::Int64; break;
    case QMetaType::QDate:
    case QMetaType::QDateTime: info.sourceType = FieldType::DateTime; break;
    case QMetaType::QByteArray: info.sourceType = FieldType::Blob; break;
    default: info.sourceType = FieldType::String;
    }
    info.type = mapType(info.sourceType, info.precision, info.scale);
    // A PostgreSQL text of no declared length is an expression's, as a column
    // of no declared type is on the embedded database: its values decide.
    if (q.driver() && q.driver()->dbmsType() == QSqlDriver::PostgreSQL && info.sourceType == FieldType::String
        && field.length() < 0)
        info.type = FieldType::Unknown;
    return info;
}

} // namespace

Statement::Statement(Connection &connection) : connection_(connection) {}

Statement::~Statement() = default;

void Statement::clear()
{
    lines_.clear();
    params_.clear();
    prepared_.reset();
}

void Statement::add(const QString &line)
{
    lines_.append(line);
}

void Statement::setText(const QString &text)
{
    lines_ = text.split(QLatin1Char('\n'));
}

void Statement::bind(const QString &name, const QVariant &value)
{
    QString key = name.toUpper();
    if (key.startsWith(QLatin1Char(':')))
        key.remove(0, 1);
    params_[key] = value;
}

QVariant Statement::boundValue(const QString &name) const
{
    auto it = params_.find(name.toUpper());
    return it == params_.end() ? QVariant() : it->second;
}

namespace {

QStringList prepare(QSqlQuery &q, Connection &connection, const QString &text)
{
    const QString sql = connection.rewrite(text);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        connection.raise(q.lastError());
    return placeholders(sql);
}

void bindAndRun(
    QSqlQuery &q, Connection &connection, const QStringList &names, const std::map<QString, QVariant> &params)
{
    for (const QString &spelled : names) {
        auto it = params.find(spelled.mid(1).toUpper());
        q.bindValue(spelled, it == params.end() ? QVariant() : connection.bindValue(it->second));
    }
    if (!q.exec())
        connection.raise(q.lastError());
}

// Prepares and runs the statement; the query is left positioned before its first row.
void run(QSqlQuery &q, Connection &connection, const QString &text, const std::map<QString, QVariant> &params)
{
    bindAndRun(q, connection, prepare(q, connection, text), params);
}

} // namespace

void Statement::execute()
{
    if (!keepPrepared_) {
        connection_.runOnSession([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            run(q, connection_, text(), params_);
        });
        return;
    }
    connection_.runOnSession([&](QSqlDatabase &db) {
        const QString sql = text();
        // A prepared statement lives on the session that prepared it.
        if (!prepared_ || sql != preparedText_ || preparedOnConnect_ != connection_.connectCount()) {
            prepared_.reset();
            auto q = std::make_unique<QSqlQuery>(db);
            preparedPlaceholders_ = prepare(*q, connection_, sql);
            prepared_ = std::move(q);
            preparedText_ = sql;
            preparedOnConnect_ = connection_.connectCount();
        }
        try {
            bindAndRun(*prepared_, connection_, preparedPlaceholders_, params_);
        } catch (...) {
            prepared_.reset(); // prepared again next time, as a new statement would be
            throw;
        }
        prepared_->finish(); // done with this row: the database may commit it
    });
}

void Statement::read(RowReader &reader)
{
    connection_.runOnSession([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        run(q, connection_, text(), params_);
        const QSqlRecord rec = q.record();
        const int count = rec.count();
        QVector<ColumnInfo> columns;
        columns.reserve(count);
        for (int i = 0; i < count; ++i)
            columns.append(describeColumn(q, rec, i));
        reader.begin(columns);
        // Rows already passed on cannot be taken back: a loss from here on
        // is no session to set up again and read anew, but the end of this read.
        try {
            while (q.next()) {
                QVector<QVariant> row(count);
                for (int i = 0; i < count; ++i)
                    row[i] = convert(columns[i], q.value(i)); // expression columns learn their type here
                reader.row(std::move(row));
            }
            if (q.lastError().isValid())
                connection_.raise(q.lastError());
        } catch (const ConnectionLost &) {
            throw DatabaseError(QStringLiteral("A conexão com o banco de dados caiu durante a leitura das linhas; "
                                               "a leitura não foi refeita, tente outra vez."));
        }
        reader.end(columns);
    });
}

namespace {

// Keeps every row in the dataset.
class DatasetFiller : public RowReader {
public:
    explicit DatasetFiller(Dataset &into) : into_(into) {}
    void begin(const QVector<ColumnInfo> &columns) override
    {
        columns_ = columns;
        begun_ = true;
        into_.reset(columns);
    }
    void row(QVector<QVariant> &&values) override { into_.appendRow(std::move(values)); }
    void end(const QVector<ColumnInfo> &columns) override
    {
        into_.updateColumns(columns);
        into_.finishLoading();
    }
    // A result that failed half-way leaves no rows behind.
    void discard()
    {
        if (begun_)
            into_.reset(columns_);
    }

private:
    Dataset &into_;
    QVector<ColumnInfo> columns_;
    bool begun_ = false;
};

} // namespace

void Statement::fill(Dataset &into)
{
    DatasetFiller filler(into);
    try {
        read(filler);
    } catch (...) {
        filler.discard();
        throw;
    }
}

} // namespace r11::data
