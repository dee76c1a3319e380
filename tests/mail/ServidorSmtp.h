#pragma once

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace qvtest {

// Starts a loopback server script of this folder under Debian's python3 and reads the port from its "READY <port>"
// line; returns 0 and the script's line when it did not get that far.
inline int arrancaServidor(QProcess& proc, const QString& script, const QStringList& args, QString& error)
{
    proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc.start(QStringLiteral("/usr/bin/python3"),
               QStringList{qEnvironmentVariable("QUELVORA_SOURCE_DIR") + QStringLiteral("/tests/mail/") + script} +
                   args);
    if (!proc.waitForStarted(10000))
        qFatal("cannot start the test SMTP server");
    while (!proc.canReadLine() && proc.waitForReadyRead(20000)) {
    }
    const QByteArray linea = proc.readLine().trimmed();
    if (linea.startsWith("READY "))
        return linea.mid(6).toInt();
    error = QString::fromUtf8(linea);
    return 0;
}

// Ends a server started by arrancaServidor: closing its standard input stops it.
inline void paraServidor(QProcess& proc)
{
    proc.closeWriteChannel();
    if (!proc.waitForFinished(10000)) {
        proc.kill();
        proc.waitForFinished(5000);
    }
}

// A real SMTP server on loopback (aiosmtpd under Debian's own python3) that requires AUTH and records every
// message it accepts. With TLS it uses a certificate made for the test: offered through STARTTLS and required, or
// spoken from the first byte.
class ServidorSmtp
{
public:
    enum class Modo { Plano, StartTls, TlsImplicito };

    static inline const QString kUsuario = QStringLiteral("boletas");
    static inline const QString kClave = QStringLiteral("cl4ve-S3creta");
    static inline const QString kRechazado = QStringLiteral("rechazado@ejemplo.test");

    explicit ServidorSmtp(Modo modo, int puerto = 0)
    {
        QStringList args{QStringLiteral("--out"),      m_dir.path(), QStringLiteral("--user"),   kUsuario,
                         QStringLiteral("--password"), kClave,       QStringLiteral("--refuse"), kRechazado};
        if (puerto)
            args << QStringLiteral("--port") << QString::number(puerto);
        if (modo == Modo::TlsImplicito)
            args << QStringLiteral("--implicit-tls");
        if (modo != Modo::Plano) {
            m_ca = m_dir.filePath(QStringLiteral("cert.pem"));
            const QString key = m_dir.filePath(QStringLiteral("key.pem"));
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                           QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                           QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                           QStringLiteral("-keyout"), key, QStringLiteral("-out"), m_ca});
            if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
                qFatal("openssl could not make the test certificate: %s", openssl.readAllStandardError().constData());
            args << QStringLiteral("--cert") << m_ca << QStringLiteral("--key") << key;
        }
        m_dir.setAutoRemove(true);
        m_port = arrancaServidor(m_proc, QStringLiteral("smtp_server.py"), args, m_error);
    }

    ~ServidorSmtp() { paraServidor(m_proc); }

    // Whether it accepts connections; otherwise error() says why (for instance a port already taken).
    bool listo() const { return m_port != 0; }
    QString error() const { return m_error; }
    int port() const { return m_port; }
    QString certificado() const { return m_ca; }

    // Messages received since the last clear(), oldest first.
    QList<QJsonObject> mensajes() const
    {
        QList<QJsonObject> out;
        const QStringList archivos =
            QDir(m_dir.path()).entryList({QStringLiteral("msg-*.json")}, QDir::Files, QDir::Name);
        for (const QString& nombre : archivos) {
            QFile f(m_dir.filePath(nombre));
            if (f.open(QIODevice::ReadOnly))
                out << QJsonDocument::fromJson(f.readAll()).object();
        }
        return out;
    }
    void clear() const
    {
        const QStringList archivos =
            QDir(m_dir.path()).entryList({QStringLiteral("msg-*.json")}, QDir::Files, QDir::Name);
        for (const QString& nombre : archivos)
            QFile::remove(m_dir.filePath(nombre));
    }

private:
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/quelvora-smtp-XXXXXX")};
    QString m_ca;
    QString m_error;
    QProcess m_proc;
    int m_port = 0;
};

// A server on loopback that stops answering: it takes the connection and never writes, or it talks normally
// (any login is accepted) and never replies to the end of the message data.
class ServidorMudo
{
public:
    enum class Modo { Silencio, TrasDatos };

    explicit ServidorMudo(Modo modo)
    {
        m_port = arrancaServidor(m_proc, QStringLiteral("smtp_mudo.py"),
                                 {QStringLiteral("--mode"),
                                  modo == Modo::Silencio ? QStringLiteral("silent") : QStringLiteral("after-data")},
                                 m_error);
    }
    ~ServidorMudo() { paraServidor(m_proc); }

    bool listo() const { return m_port != 0; }
    QString error() const { return m_error; }
    int port() const { return m_port; }

private:
    QString m_error;
    QProcess m_proc;
    int m_port = 0;
};

// Writes "sender.tma" into the working folder: the given lines, CR LF after each.
inline void escribeSender(const QStringList& lineas, const QString& ruta = QStringLiteral("sender.tma"))
{
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write sender.tma");
    for (const QString& l : lineas)
        f.write(l.toUtf8() + "\r\n");
}

// The lines of a settings file for a server on loopback; recipients are the lines from 17 on.
inline QStringList lineasSender(int port, const QStringList& destinatarios, const QString& interruptor = "SI",
                                const QString& clave = ServidorSmtp::kClave)
{
    QStringList l{QStringLiteral("Enviar resumen (SI/NO):"),
                  QStringLiteral("-"),
                  interruptor,
                  QStringLiteral("Servidor:"),
                  QStringLiteral("127.0.0.1"),
                  QStringLiteral("Puerto:"),
                  QString::number(port),
                  QStringLiteral("Usuario:"),
                  ServidorSmtp::kUsuario,
                  QStringLiteral("Clave:"),
                  clave,
                  QStringLiteral("Remitente:"),
                  QStringLiteral("Empresa Ejemplo <boletas@empresa.test>"),
                  QStringLiteral("No se usa:"),
                  QStringLiteral("C:\\adjuntos\\boleta.pdf"),
                  QStringLiteral("Destinatarios:")};
    return l + destinatarios;
}

} // namespace qvtest
