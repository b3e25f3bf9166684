// Version text of the storage-management library (kel/), kept in the platform
// layer because the storage trace banner names it.
#pragma once

// Copies the library's version text ("3.91.34", 8 bytes with its NUL) into
// buffer and returns buffer. Never fails; buffer must hold 8 bytes.
char *kelGetVersion(char *buffer);
