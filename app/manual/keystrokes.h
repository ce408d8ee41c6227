#pragma once
// The keystroke notation that auto-fill types with: most characters stand
// for themselves; "+", "^" and "%" hold Shift, Control and Alt for the next
// key or the next group in "( )", "~" is Enter, and braces name a key
// ("{ENTER}", "{TAB}", "{F4}", "{LEFT 3}") or protect a special character
// ("{+}", "{{}", "{}}"). "[" and "]" are reserved and must be braced too.
#include <QString>
#include <QVector>
#include <Qt>

// One key as it is pressed and released.
struct KeyStroke {
    int key = 0; // a Qt::Key
    Qt::KeyboardModifiers modifiers;
    QString text; // what the key types; empty for keys that type nothing
    bool operator==(const KeyStroke &) const = default;
};

struct ParsedKeys {
    QVector<KeyStroke> keys;
    bool ok = true;
    QString error; // why the notation was refused
};

// The notation that types source exactly: each of the ten characters
// + ^ % ~ ( ) [ ] { } enclosed in braces, every other character as it is.
QString KeystrokeText(const QString &source);

// Reads the notation into keys; an unbalanced brace or group, an unknown
// key name or a bare reserved character refuses the whole string.
ParsedKeys ParseKeystrokes(const QString &notation);
