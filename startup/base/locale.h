// The user's locale: the terminal's character set and the collation of texts. Numbers keep
// the C form whatever the locale says.
#pragma once

// Takes LC_CTYPE and LC_COLLATE from the user's environment (numbers keep the C form). Start-up
// calls it once; collation and terminal conversion call it on first use if nobody did.
void SetUserLocale();
// SetUserLocale unless it already ran.
void EnsureUserLocale();

// The terminal's character set as the locale names it ("UTF-8", "ISO-8859-2" …). The plain
// C locale says "ANSI_X3.4-1968"; it is treated as UTF-8, so Czech letters are not lost to
// "?" on a terminal whose locale was simply never set.
const char* TerminalCharacterSet();
