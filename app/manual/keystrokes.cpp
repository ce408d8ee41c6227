/*
 * Turns the keystroke notation into a list of KeyStroke values, and builds notation that types a
 * given text literally. A single-pass Parser reads the notation one code point at a time. It keeps
 * two sets of modifiers: pending ones, which apply to the next key only, and group ones, which
 * last until the open "( )" group closes. Braces are matched against a table of key names or taken
 * as one protected character, with an optional repeat count. The first error stops parsing,
 * empties the key list and records why.
 */
#include "manual/keystrokes.h"

#include <QHash>

namespace {

// These are the characters step() does not type as themselves; KeystrokeText braces each one so
// that braced() reads it back as a single protected character.
const QString kSpecialCharacters = QStringLiteral("+^%~()[]{}");
// A key repeated more often than this ("{LEFT 2000000000}") is refused
// rather than held as that many key presses.
constexpr int kMostRepeats = 1024;

struct NamedKey {
    int key;
    const char *text;
};

const QHash<QString, NamedKey> &NamedKeys()
{
    // Built once, on the first call. Lookups use the upper-cased name, so "{enter}" and "{Enter}"
    // both match.
    static const QHash<QString, NamedKey> keys = [] {
        QHash<QString, NamedKey> k{
            {"ENTER", {Qt::Key_Return, "\r"}},  {"TAB", {Qt::Key_Tab, "\t"}},
            {"BS", {Qt::Key_Backspace, ""}},    {"BKSP", {Qt::Key_Backspace, ""}},
            {"BACKSPACE", {Qt::Key_Backspace, ""}}, {"DEL", {Qt::Key_Delete, ""}},
            {"DELETE", {Qt::Key_Delete, ""}},   {"INS", {Qt::Key_Insert, ""}},
            {"INSERT", {Qt::Key_Insert, ""}},   {"ESC", {Qt::Key_Escape, ""}},
            {"ESCAPE", {Qt::Key_Escape, ""}},   {"HOME", {Qt::Key_Home, ""}},
            {"END", {Qt::Key_End, ""}},         {"LEFT", {Qt::Key_Left, ""}},
            {"RIGHT", {Qt::Key_Right, ""}},     {"UP", {Qt::Key_Up, ""}},
            {"DOWN", {Qt::Key_Down, ""}},       {"PGUP", {Qt::Key_PageUp, ""}},
            {"PGDN", {Qt::Key_PageDown, ""}},   {"HELP", {Qt::Key_Help, ""}},
            {"BREAK", {Qt::Key_Pause, ""}},     {"CAPSLOCK", {Qt::Key_CapsLock, ""}},
            {"NUMLOCK", {Qt::Key_NumLock, ""}}, {"SCROLLLOCK", {Qt::Key_ScrollLock, ""}},
            {"PRTSC", {Qt::Key_Print, ""}},
        };
        // Relies on Qt's function-key codes being consecutive: F4 becomes Key_F1 + 3.
        for (int i = 1; i <= 16; ++i)
            k.insert(QStringLiteral("F%1").arg(i), {Qt::Key_F1 + i - 1, ""});
        return k;
    }();
    return keys;
}

// The key that types ch on an ordinary keyboard.
int KeyForCharacter(const QString &ch)
{
    // A surrogate pair has two code units and gets Key_unknown, but CharacterStroke still gives it
    // its text, so it is typed.
    if (ch.size() != 1)
        return Qt::Key_unknown;
    const QChar c = ch.at(0);
    if (c == QLatin1Char(' '))
        return Qt::Key_Space;
    // Qt's letter keys carry the upper-case code, so both "a" and "A" map to Key_A.
    return c.toUpper().unicode();
}

KeyStroke CharacterStroke(const QString &ch, Qt::KeyboardModifiers modifiers)
{
    // A bare LF is typed as Enter with the text "\r", the same as CR.
    if (ch == QLatin1String("\r") || ch == QLatin1String("\n"))
        return {Qt::Key_Return, modifiers, QStringLiteral("\r")};
    if (ch == QLatin1String("\t"))
        return {Qt::Key_Tab, modifiers, QStringLiteral("\t")};
    QString text = ch;
    // Control or Alt turns the key into a shortcut, so it carries no text. Shift upper-cases it:
    // "+a" gives Key_A with the text "A".
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
        text.clear(); // a shortcut, not a character
    else if (modifiers & Qt::ShiftModifier)
        text = text.toUpper();
    return {KeyForCharacter(ch), modifiers, text};
}

// The characters of s one code point at a time (a surrogate pair stays one).
QString CodePointAt(const QString &s, qsizetype i)
{
    // A lone surrogate is returned as one unit, so step() always advances by at least one.
    if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
        return s.mid(i, 2);
    return s.mid(i, 1);
}

class Parser {
public:
    explicit Parser(const QString &notation) : m_s(notation) {}

    ParsedKeys run()
    {
        // Stops at the first failure; fail() only sets the flag.
        while (m_i < m_s.size() && m_result.ok)
            step();
        if (m_result.ok && m_inGroup)
            fail(QStringLiteral("a group is not closed"));
        if (m_result.ok && m_pending)
            fail(QStringLiteral("a modifier has no key after it"));
        // A refused string yields no keys, so SendKeys types nothing rather than part of it.
        if (!m_result.ok)
            m_result.keys.clear();
        return m_result;
    }

private:
    void fail(const QString &why)
    {
        m_result.ok = false;
        m_result.error = why;
    }

    Qt::KeyboardModifiers active() const { return m_pending | m_groupModifiers; }

    // Clears m_pending even when count is 0 ("{a 0}"), so a prefix applies to exactly one key or
    // braced key. Group modifiers stay until ")".
    void add(const KeyStroke &k, int count = 1)
    {
        for (int n = 0; n < count; ++n)
            m_result.keys << k;
        m_pending = {};
    }

    void step()
    {
        const QString ch = CodePointAt(m_s, m_i);
        const QChar c = ch.at(0);
        m_i += ch.size();
        switch (c.unicode()) {
        case '+': m_pending |= Qt::ShiftModifier; return;
        case '^': m_pending |= Qt::ControlModifier; return;
        case '%': m_pending |= Qt::AltModifier; return;
        // "~" takes any modifiers in force, so "+~" is Shift+Enter.
        case '~': add({Qt::Key_Return, active(), QStringLiteral("\r")}); return;
        case '(': openGroup(); return;
        case ')': closeGroup(); return;
        case '{': braced(); return;
        case '}':
        case '[':
        case ']': fail(QStringLiteral("\"%1\" must be enclosed in braces").arg(c)); return;
        // The LF of a CR LF pair is skipped here, so the pair produces one Enter, not two.
        case '\r':
            // CR LF is one line break, typed as one Enter.
            if (m_i < m_s.size() && m_s.at(m_i) == QLatin1Char('\n'))
                ++m_i;
            add(CharacterStroke(ch, active()));
            return;
        default: add(CharacterStroke(ch, active())); return;
        }
    }

    void openGroup()
    {
        if (m_inGroup) {
            fail(QStringLiteral("groups cannot be nested"));
            return;
        }
        m_inGroup = true;
        // Modifiers written before "(" move to the group: "+(ab)" types Shift+A, then Shift+B.
        // Prefixes inside the group add to these through active().
        m_groupModifiers = m_pending;
        m_pending = {};
    }

    void closeGroup()
    {
        if (!m_inGroup) {
            fail(QStringLiteral("\")\" without \"(\""));
            return;
        }
        // "(a+)" is refused because the "+" has no key in the group to act on.
        if (m_pending) {
            fail(QStringLiteral("a modifier has no key after it"));
            return;
        }
        m_inGroup = false;
        m_groupModifiers = {};
    }

    // After "{": a protected character or a key name, optionally with a count.
    void braced()
    {
        qsizetype close;
        // A "}" straight after "{" is the protected character, so the closing brace is the next
        // one: "{} 3}" gives the inside "} 3".
        if (m_i < m_s.size() && m_s.at(m_i) == QLatin1Char('}'))
            close = m_s.indexOf(QLatin1Char('}'), m_i + 1); // "{}}" and "{} 3}"
        else
            close = m_s.indexOf(QLatin1Char('}'), m_i);
        if (close < 0) {
            fail(QStringLiteral("a brace is not closed"));
            return;
        }
        QString inside = m_s.mid(m_i, close - m_i);
        m_i = close + 1;
        int count = 1;
        // space > 0 keeps "{ }" as a typed space. A suffix that is not a number, or is negative,
        // stays part of the name; "{LEFT x}" then fails as an unknown name. A number too large for
        // int makes toInt fail too, so it ends the same way.
        const qsizetype space = inside.lastIndexOf(QLatin1Char(' '));
        if (space > 0) {
            bool isNumber = false;
            const int n = inside.mid(space + 1).toInt(&isNumber);
            if (isNumber && n > kMostRepeats) {
                fail(QStringLiteral("the count %1 is larger than %2").arg(n).arg(kMostRepeats));
                return;
            }
            if (isNumber && n >= 0) {
                count = n;
                inside.truncate(space);
            }
        }
        if (inside.isEmpty()) {
            fail(QStringLiteral("empty braces"));
            return;
        }
        // A single code point, such as "{+}" or "{a 3}", is typed as that character, count times.
        if (CodePointAt(inside, 0).size() == inside.size()) {
            add(CharacterStroke(inside, active()), count);
            return;
        }
        const auto named = NamedKeys().constFind(inside.toUpper());
        if (named == NamedKeys().constEnd()) {
            fail(QStringLiteral("unknown key name \"%1\"").arg(inside));
            return;
        }
        add({named->key, active(), QString::fromLatin1(named->text)}, count);
    }

    // A reference to the caller's string, so the Parser must not outlive the notation;
    // ParseKeystrokes only uses a temporary.
    const QString &m_s;
    qsizetype m_i = 0;
    Qt::KeyboardModifiers m_pending;
    Qt::KeyboardModifiers m_groupModifiers;
    bool m_inGroup = false;
    ParsedKeys m_result;
};

} // namespace

QString KeystrokeText(const QString &source)
{
    QString out;
    out.reserve(source.size());
    // Works on UTF-16 units; surrogates are never special, so they pass through unchanged.
    for (const QChar c : source) {
        if (kSpecialCharacters.contains(c))
            out += QLatin1Char('{') + c + QLatin1Char('}');
        else
            out += c;
    }
    return out;
}

ParsedKeys ParseKeystrokes(const QString &notation)
{
    return Parser(notation).run();
}
