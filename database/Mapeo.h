#pragma once
// Internal: the one place where a record's fields meet its table's columns. A mapper lists, per field, the column
// it is kept in; reading and writing go through the column's type (Values.h), so a record holds the same plain
// texts a table object's FieldByName(...).AsString() gives.
//
//   const Mapeo<Empresa> m{QStringLiteral("Empresa"), {{"RazonSocial", &Empresa::RazonSocial}, ...}};
//   Empresa e = m.deFila(resultado.columns, resultado.rows[0]);
//   qint64 id = m.inserta(db, e);

#include "database/RowWriter.h"
#include "database/Schema.h"
#include "database/Values.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>

#include <variant>

namespace qv::db::detail {

template<class R> struct Campo
{
    const char* columna;
    std::variant<QString R::*, qint64 R::*, QDateTime R::*> miembro;
};

template<class R> class Mapeo
{
public:
    Mapeo(const QString& tabla, QList<Campo<R>> campos)
        : m_tabla(tabla)
        , m_campos(std::move(campos))
    {}

    const TableDef& tabla() const { return tableDef(m_tabla); }

    // "col1, col2, ..." in the order of the fields, for a SELECT whose rows deFila reads.
    QString columnas() const
    {
        QStringList out;
        for (const Campo<R>& c : m_campos)
            out << QString::fromLatin1(c.columna);
        return out.join(QStringLiteral(", "));
    }

    // The column definitions in the order of columnas().
    QList<ColumnDef> definiciones() const
    {
        QList<ColumnDef> out;
        const TableDef& t = tabla();
        for (const Campo<R>& c : m_campos)
            out << t.columns.at(t.indexOf(QString::fromLatin1(c.columna)));
        return out;
    }

    // A row read with columnas(), in stored form.
    R deFila(const QVector<QVariant>& fila) const
    {
        R r;
        const QList<ColumnDef> defs = definiciones();
        for (int i = 0; i < m_campos.size() && i < fila.size(); ++i) {
            const QVariant& v = fila[i];
            std::visit(
                [&](auto miembro) {
                    using T = std::remove_cvref_t<decltype(r.*miembro)>;
                    if constexpr (std::is_same_v<T, QString>)
                        r.*miembro = plainText(defs[i], v);
                    else if constexpr (std::is_same_v<T, qint64>)
                        r.*miembro = v.toLongLong();
                    else
                        r.*miembro = v.toDateTime();
                },
                m_campos[i].miembro);
        }
        return r;
    }

    // The record's values in stored form; a value its column cannot take throws ConversionError.
    QList<ColumnValue> valores(const R& r) const
    {
        QList<ColumnValue> out;
        const QList<ColumnDef> defs = definiciones();
        for (int i = 0; i < m_campos.size(); ++i) {
            QVariant v;
            std::visit(
                [&](auto miembro) {
                    using T = std::remove_cvref_t<decltype(r.*miembro)>;
                    if constexpr (std::is_same_v<T, qint64>)
                        v = r.*miembro ? QVariant(r.*miembro) : QVariant();
                    else if constexpr (std::is_same_v<T, QDateTime>)
                        v = (r.*miembro).isValid() ? toStored(defs[i], r.*miembro) : QVariant();
                    else
                        v = toStored(defs[i], r.*miembro);
                },
                m_campos[i].miembro);
            out << ColumnValue{defs[i], v};
        }
        return out;
    }

    // Inserts the record (its key, if the mapping has one, is left to the data source) and returns the new key.
    qint64 inserta(const QSqlDatabase& db, const R& r, bool quiereClave = true) const
    {
        return insertRow(db, tabla(), valores(r), quiereClave);
    }

    void actualiza(const QSqlDatabase& db, qint64 id, const R& r) const { updateRow(db, tabla(), id, valores(r)); }

private:
    QString m_tabla;
    QList<Campo<R>> m_campos;
};

} // namespace qv::db::detail
