#pragma once
// Reading a tag's attributes the way a browser reads them. The page builder
// uses it to take a script's form attributes apart, and the form reader to
// read the pages the builder wrote, so both see the same attributes.
#include <QList>
#include <QString>

// One attribute of a tag: its name as written, its value raw (entities are
// not decoded).
struct TagAttribute {
    QString name;
    QString value;
};

// HTML's white space: space, tab, line feed, form feed and carriage return.
bool IsAsciiBlank(QChar c);

// Reads the attributes from pos (just after the tag's name) up to the ">"
// that ends the tag, or the end of the text; pos is left just after the ">".
// "/" between attributes counts as a blank; a name may begin with "=" and
// runs to a blank, "/", ">" or "="; a value follows "=" (blanks around it
// allowed) and is quoted with " or ', or runs to a blank or ">". Every
// attribute is returned, a repeated name too.
QList<TagAttribute> ReadTagAttributes(const QString &text, qsizetype &pos);
