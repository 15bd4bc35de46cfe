// ASCII letters in lower case, whatever the locale: DOS names and
// switches fold only A to Z.
#ifndef TARVEL_ASCII_H
#define TARVEL_ASCII_H

inline char Ascii_Lower(char c)
{
	return c >= 'A' && c <= 'Z' ? (char)(c + 'a' - 'A') : c;
}

#endif
