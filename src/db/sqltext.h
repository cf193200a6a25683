#pragma once

#include <QString>

// The body of a text literal of the card file, the part between its single quotes: a quote is
// doubled, and a NUL character, which cannot stand inside an SQLite literal, is spliced in as
// '||char(0)||' so the value still arrives whole. The copy of a server's rows into a new card
// file writes them so; tests that write to a card file directly use it too.
QString sqlText(const QString& value);
