// Percent-encoding of text for URLs, and its decoding.
#pragma once
#include "shell/mem.h"

// Class bits of the printable characters: a character is copied when its
// class shares a bit with the mask, else written as "%XX".  Mask 15 keeps
// letters, digits, ! $ ' ( ) + , - . _ } and also / : \ |.
constexpr int URL_MASK_DEFAULT = 15;

// A new block with the encoded text (characters below 32 and from 128 up
// are always encoded); 0 for a null text or when memory runs out.
MemHandle url_encode(const char* text, int mask);
// Decodes "%XX" in place and returns the text (null for null).  A "%"
// with one character after it gives that digit times 16; a "%" that ends
// the text is dropped.
char* url_decode(char* text);
// Value of a hex digit; any other character c gives c - 87.
int url_hex_value(char c);
