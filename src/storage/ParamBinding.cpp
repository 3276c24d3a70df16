#include "storage/ParamBinding.h"

#include "storage/SqliteUtil.h"

namespace lup::storage {

void Param::AsString(const QString& value) {
    DataType = ParamType::String;
    m_string = value;
    m_hasValue = true;
}

void Param::AsInteger(int64_t value) {
    DataType = ParamType::Integer;
    m_integer = value;
    m_hasValue = true;
}

void Param::AsFloat(double value) {
    DataType = ParamType::Float;
    m_float = value;
    m_hasValue = true;
}

namespace detail {

namespace {

bool isAscii(const char* text) {
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80) return false;
    return true;
}

// The index of the parameter a statement's placeholder (":name", as SQLite reports it) stands for; -1: none.
int findParam(Query::ParamList& params, const char* rawName) {
    const char* name = rawName + 1;
    if (!isAscii(name)) {
        const Param* found = params.FindParam(QString::fromUtf8(name));
        for (int i = 0; found && i < params.Count(); ++i)
            if (&params[i] == found) return i;
        return -1;
    }
    // Names are unique without regard to case, so an exact match is the only match.
    const QLatin1StringView latin1(name);
    for (int i = 0; i < params.Count(); ++i)
        if (params[i].Name() == latin1) return i;
    for (int i = 0; i < params.Count(); ++i)
        if (params[i].Name().compare(latin1, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// The parameter SQLite names at index i of stmt; DbError when there is none of that name.
Param& paramAt(sqlite3_stmt* stmt, int i, Query::ParamList& params) {
    const char* rawName = sqlite3_bind_parameter_name(stmt, i);
    if (!rawName) throw DbError(QStringLiteral("Unbenannte Parameter werden nicht unterstützt"));
    const int index = rawName[0] == ':' ? findParam(params, rawName) : -1;
    if (index < 0) throw DbError(QStringLiteral("Parameter '%1' nicht gefunden").arg(QString::fromUtf8(rawName)));
    return params[index];
}

// UTF-8 of text into out, reusing its buffer. Characters outside the surrogate range are encoded
// here; a text with surrogates goes to QString::toUtf8, which alone deals with unpaired ones.
void toUtf8Into(const QString& text, QByteArray& out) {
    const qsizetype n = text.size();
    out.resize(n * 3);
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i];
        if (c < 0x80) {
            *p++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *p++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *p++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            out = text.toUtf8();
            return;
        }
    }
    out.truncate(p - reinterpret_cast<unsigned char*>(out.data()));
}

// Binds param's value at index i of stmt.
void bindOne(sqlite3_stmt* stmt, int i, const Param& param, std::vector<QByteArray>& texts, size_t& usedTexts) {
    int rc = SQLITE_OK;
    switch (param.DataType) {
    case ParamType::Unknown:
        throw DbError(QStringLiteral("Der Datentyp des Parameters '%1' ist unbekannt").arg(param.Name()));
    case ParamType::String:
        if (!param.HasValue()) {
            rc = sqlite3_bind_null(stmt, i);
        } else {
            if (usedTexts == texts.size()) texts.emplace_back();
            QByteArray& utf8 = texts[usedTexts++];
            toUtf8Into(param.stringValue(), utf8);
            // A non-null pointer with length 0 binds the empty text, not NULL.
            rc = sqlite3_bind_text(stmt, i, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
        }
        break;
    case ParamType::Integer:
        rc = param.HasValue() ? sqlite3_bind_int64(stmt, i, param.integerValue()) : sqlite3_bind_null(stmt, i);
        break;
    case ParamType::Float:
        rc = param.HasValue() ? sqlite3_bind_double(stmt, i, param.floatValue()) : sqlite3_bind_null(stmt, i);
        break;
    }
    check(sqlite3_db_handle(stmt), rc);
}

} // namespace

void bindParams(sqlite3_stmt* stmt, Query::ParamList& params, std::vector<QByteArray>& texts) {
    const int count = sqlite3_bind_parameter_count(stmt);
    size_t usedTexts = 0;
    for (int i = 1; i <= count; ++i)
        bindOne(stmt, i, paramAt(stmt, i, params), texts, usedTexts);
}

bool paramOrder(sqlite3_stmt* stmt, Query::ParamList& params, std::vector<int>& order) {
    const int count = sqlite3_bind_parameter_count(stmt);
    order.clear();
    for (int i = 1; i <= count; ++i) {
        const char* rawName = sqlite3_bind_parameter_name(stmt, i);
        const int index = rawName && rawName[0] == ':' ? findParam(params, rawName) : -1;
        if (index < 0) return false;
        order.push_back(index);
    }
    return true;
}

void bindParamsInOrder(sqlite3_stmt* stmt, Query::ParamList& params, const std::vector<int>& order,
                       std::vector<QByteArray>& texts) {
    size_t usedTexts = 0;
    for (size_t i = 0; i < order.size(); ++i)
        bindOne(stmt, int(i + 1), params[order[i]], texts, usedTexts);
}

} // namespace detail

} // namespace lup::storage
