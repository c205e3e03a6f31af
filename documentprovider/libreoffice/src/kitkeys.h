#pragma once

/*!
    The kit's key codes, LibreOffice's own (com.sun.star.awt.Key): the key in the low twelve
    bits, then its modifier bits. What a PostKeyEvent carries as its key code.
*/
namespace KitKey {
constexpr int A = 0x200;
constexpr int F1 = 0x300;
constexpr int Down = 0x400;
constexpr int Up = 0x401;
constexpr int Left = 0x402;
constexpr int Right = 0x403;
constexpr int Home = 0x404;
constexpr int End = 0x405;
constexpr int PageUp = 0x406;
constexpr int PageDown = 0x407;
constexpr int Return = 0x500;
constexpr int Escape = 0x501;
constexpr int Tab = 0x502;
constexpr int Backspace = 0x503;
constexpr int Delete = 0x506;
constexpr int Open = 0x510;
constexpr int Shift = 0x1000;
constexpr int Control = 0x2000;
constexpr int Alt = 0x4000;
constexpr int Mod3 = 0x8000;

/// The code of the lower-case ASCII \a letter's key.
constexpr int letter(char letter)
{
    return A + (letter - 'a');
}

/// The code of the function key F\a n.
constexpr int function(int n)
{
    return F1 + n - 1;
}
} // namespace KitKey
