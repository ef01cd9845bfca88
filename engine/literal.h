// Number literals: a number written as digit items under an item, or, without digit items,
// in the item's name text.
#pragma once

#include <cstdint>

struct ItemLink;

// The value of item i as a number literal: the characters of the non-excluded items of
// its subtree (the spellings of the element table: "-", "0".."9", ".", "E"), or, when there are
// none, its name text from the text table; a text of exactly "-" reads as -1. Converted with
// TextToNumber.
double NumberLiteralValue(const uint8_t* items, const ItemLink* links, int32_t count, int32_t i);
// The same for item i of a tree section (GLOBAL, LOCAL or PROGRAM); 0 when it does not
// exist.
double NumberLiteral(int32_t section, int32_t i);
