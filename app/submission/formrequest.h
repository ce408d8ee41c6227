#pragma once
// The HTTP request that the browser view sends when it submits the first
// form of a page the program wrote (an engine's form page, the log entry,
// a script upload), built without a browser: the page is read the way the
// browser reads it, and the form's fields are encoded the way it encodes
// them. Only the markup these pages use is read: forms, inputs, selects with
// their options, text areas, comments and the entities the page builder
// writes (named ones for &, <, >, " and ', numeric ones).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

// One name and value the form sends, in page order.
struct FormEntry {
    QString name;
    QString value;
    bool radio = false; // a checked radio button (a later one of its name replaces it)
    bool operator==(const FormEntry &) const = default;
};

// The first form of a page, as the browser would submit it.
struct FormPage {
    bool hasForm = false;
    QString action;        // the ACTION attribute, entities decoded
    QString method;        // the attributes as written (empty when absent)
    QString enctype;
    QString acceptCharset;
    QList<FormEntry> entries;
};

// Reads the first form of a page's markup. Checked radio buttons of one
// name leave only the last checked; a select sends its selected option
// (the last one selected, else its first), an option without a value its
// text with blanks collapsed; a text input drops line breaks; a text area
// drops one line break right after its opening tag. Disabled fields, fields
// without a name and buttons send nothing.
FormPage ReadFormPage(const QString &markup);
FormPage ReadFormPage(const QStringList &lines);
// What an option without a value sends: its text with blanks (ASCII
// whitespace) stripped from both ends and collapsed to one space.
QString OptionText(const QString &text);

struct FormRequest {
    bool ok = false;
    QString error;          // why nothing can be sent
    bool sendsNothing = false; // the browser submits nothing either (method "dialog"): no answer can come
    QByteArray method;      // "GET" or "POST"
    QUrl url;               // for GET the entries are its query
    QByteArray contentType; // POST only
    QByteArray body;        // POST only
    QByteArray charset;     // the character set the entries were encoded in
};

// The request for the form: method GET or POST (anything else is GET),
// encoding application/x-www-form-urlencoded, multipart/form-data or
// text/plain (anything else is the first), the character set the first
// label of accept-charset that is known names (else UTF-8), characters the
// set cannot hold written as "&#N;". Line breaks of names and values are
// sent as CR LF. boundary separates multipart parts; empty: a fresh random
// one. A form without an http(s) address, or whose method sends nothing
// ("dialog"), gives no request.
FormRequest BuildFormRequest(const FormPage &form, const QByteArray &boundary = QByteArray());

// The multipart content type without its boundary (for comparing requests).
QByteArray ContentTypeWithoutBoundary(const QByteArray &contentType);
// The body of a multipart request with its boundary replaced by a fixed text.
QByteArray BodyWithBoundary(const QByteArray &body, const QByteArray &contentType, const QByteArray &placeholder);
