#pragma once

#include <QString>

// The body of a text literal of the card file, the part between its single quotes: a quote is
// doubled, and a NUL character, which cannot stand inside an SQLite literal, is spliced in as
// '||char(0)||' so the value still arrives whole. For tests that write to a card file
// directly, behind the program.
QString sqlText(const QString& value);
