#pragma once

#include "mail/Correo.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class QFileDialog;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The e-mail window: holds the subject and body of the settlement summary and sends it. Created at start-up and
// never put on screen by the application.
class TEmailForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEmailForm(QWidget* parent = nullptr);

    // Replaces the subject and the body (one memo line per element).
    void EscribeMensaje(const QString& asunto, const QStringList& lineas);
    // The body as its lines.
    QStringList LineasCuerpo() const;

    // The send. A port line that is no whole number (qv::ConversionError) and a server that cannot be reached
    // (qv::MailError) are thrown to the caller; code that must stop on them calls this directly instead of
    // clicking "Enviar.", whose handler shows them as the general error report. Returns once the send has ended;
    // meanwhile the transfer runs on a thread of its own behind the modal note "Enviando correo…", and the event
    // loop keeps running. adjuntos: the files the message carries (the summary's slip); the window's own attach
    // field plays no part in a send. avisos: Callar, for one of several sends, shows no box and throws
    // qv::MailError for a mail that did not go.
    void Enviar(const QList<qv::mail::Adjunto>& adjuntos = {}, qv::mail::Avisos avisos = qv::mail::Avisos::Mostrar);

    // Handlers: a click on "Enviar." runs Button1Click, on "Adjuntar." Button2Click.
    void Button1Click();
    void Button2Click();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void FormShow();

private:
    void transfiereEsperando(const std::function<void()>& transferencia);
    QFileDialog* dialogoAdjunto();

    QLineEdit* asunto;
    QPlainTextEdit* cuerpo;
    QLineEdit* adjunto;
    QPushButton* Button1;
    QPushButton* Button2;
    QFileDialog* OpenDialog1 = nullptr;
};
