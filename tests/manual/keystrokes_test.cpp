// The auto-fill keystroke strings and the notation they are read back with.
#include "manual/keystrokes.h"

#include <gtest/gtest.h>

namespace {

// The characters the keys of a parsed string type, in order.
QString TypedText(const ParsedKeys &parsed)
{
    QString out;
    for (const KeyStroke &k : parsed.keys) {
        EXPECT_EQ(k.modifiers, Qt::NoModifier);
        out += k.text;
    }
    return out;
}

struct EscapeCase {
    const char *source; // UTF-8
    const char *keys;   // UTF-8
};

const EscapeCase kEscapes[] = {
    {"", ""},
    {"plain text 123", "plain text 123"},
    {"+", "{+}"},
    {"^", "{^}"},
    {"%", "{%}"},
    {"~", "{~}"},
    {"(", "{(}"},
    {")", "{)}"},
    {"[", "{[}"},
    {"]", "{]}"},
    {"{", "{{}"},
    {"}", "{}}"},
    {"{}", "{{}{}}"},
    {"a+b=c", "a{+}b=c"},
    {"100% (real) [sic] {x}", "100{%} {(}real{)} {[}sic{]} {{}x{}}"},
    {"& ' \" < > # ! ?", "& ' \" < > # ! ?"},
    {"caf\xc3\xa9 Gr\xc3\xb6\xc3\x9f" "e \xc3\x86r\xc3\xb8sk\xc3\xb8" "bing", "caf\xc3\xa9 Gr\xc3\xb6\xc3\x9f" "e \xc3\x86r\xc3\xb8sk\xc3\xb8" "bing"},
    {"\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8c\xb9", "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8c\xb9"},
};

TEST(KeystrokeText, EachSpecialCharacterIsBracedAndTheRestCopied)
{
    for (const EscapeCase &c : kEscapes) {
        const QString source = QString::fromUtf8(c.source);
        SCOPED_TRACE(c.source);
        EXPECT_EQ(KeystrokeText(source), QString::fromUtf8(c.keys));
        // Read back, the string types the source character by character.
        const ParsedKeys parsed = ParseKeystrokes(KeystrokeText(source));
        ASSERT_TRUE(parsed.ok) << parsed.error.toStdString();
        EXPECT_EQ(TypedText(parsed), source);
    }
}

TEST(KeystrokeText, ThePlusOfTheDataIsTypedNotHeld)
{
    const ParsedKeys parsed = ParseKeystrokes(KeystrokeText("a+b"));
    ASSERT_EQ(parsed.keys.size(), 3);
    EXPECT_EQ(parsed.keys[1], (KeyStroke{Qt::Key_Plus, Qt::NoModifier, "+"}));
    EXPECT_EQ(parsed.keys[2], (KeyStroke{Qt::Key_B, Qt::NoModifier, "b"}));
}

struct ParseCase {
    const char *notation;
    QVector<KeyStroke> keys;
};

TEST(ParseKeystrokes, ModifiersGroupsAndKeyNames)
{
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    const ParseCase cases[] = {
        {"+a", {{Qt::Key_A, shift, "A"}}},
        {"^c", {{Qt::Key_C, ctrl, ""}}},
        {"%f", {{Qt::Key_F, alt, ""}}},
        {"+^x", {{Qt::Key_X, shift | ctrl, ""}}},
        {"~", {{Qt::Key_Return, {}, "\r"}}},
        {"+(ab)c", {{Qt::Key_A, shift, "A"}, {Qt::Key_B, shift, "B"}, {Qt::Key_C, {}, "c"}}},
        {"{ENTER}{tab}", {{Qt::Key_Return, {}, "\r"}, {Qt::Key_Tab, {}, "\t"}}},
        {"{LEFT 3}", {{Qt::Key_Left, {}, ""}, {Qt::Key_Left, {}, ""}, {Qt::Key_Left, {}, ""}}},
        {"{F4}{BS}", {{Qt::Key_F4, {}, ""}, {Qt::Key_Backspace, {}, ""}}},
        {"{x 2}", {{Qt::Key_X, {}, "x"}, {Qt::Key_X, {}, "x"}}},
        {"{} 2}", {{Qt::Key_BraceRight, {}, "}"}, {Qt::Key_BraceRight, {}, "}"}}},
        {"a b", {{Qt::Key_A, {}, "a"}, {Qt::Key_Space, {}, " "}, {Qt::Key_B, {}, "b"}}},
        {"l1\r\nl2", {{Qt::Key_L, {}, "l"}, {Qt::Key_1, {}, "1"}, {Qt::Key_Return, {}, "\r"},
                      {Qt::Key_L, {}, "l"}, {Qt::Key_2, {}, "2"}}},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.notation);
        const ParsedKeys parsed = ParseKeystrokes(QString::fromUtf8(c.notation));
        ASSERT_TRUE(parsed.ok) << parsed.error.toStdString();
        EXPECT_EQ(parsed.keys, c.keys);
    }
}

TEST(ParseKeystrokes, MalformedNotationIsRefusedWhole)
{
    // A count beyond the cap would otherwise be held as that many presses.
    for (const char *bad : {"{", "abc{ENTER", "}", "[", "a]", "(ab", "ab)", "((a))", "{NOSUCHKEY}", "{}", "a+",
                            "(a+)", "{LEFT 2000000000}", "{x 1025}"}) {
        SCOPED_TRACE(bad);
        const ParsedKeys parsed = ParseKeystrokes(QString::fromUtf8(bad));
        EXPECT_FALSE(parsed.ok);
        EXPECT_FALSE(parsed.error.isEmpty());
        EXPECT_TRUE(parsed.keys.isEmpty());
    }
}

} // namespace
