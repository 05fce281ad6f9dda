// What the procedure gives the engine in place of the operating system: external files,
// fixed paths, message texts of the engine's catalogue, log and print lines, conversion
// between the session encoding and wide (UTF-32) text, and a character-class test. Each is a
// short adapter over a host service; none raises. Message 88 of the procedure's catalogue
// stands for every transcoder failure.
#ifndef ORVIK_PROC_ENGINE_SERVICES_H
#define ORVIK_PROC_ENGINE_SERVICES_H

#include "abi/bridge.h"

#include <cstdint>

namespace proc {

inline constexpr int kMessageTranscoderFailed = 88;

// How often message 88 was posted in this process: a statement that compares the count before
// and after the engine ran knows whether a text the engine passed was lost on the way.
int64_t TranscoderFailures();

// Opens a file for input ("r"), output ("w") or appending ("a+"); the handle is null when the
// file cannot be opened (the host's text for the code goes to the log). Returns 0.
int CreateFile(const char* path, const char* mode, __FILE** handle);
// 1 when the file exists (also when the host cannot assign the path), 0 when it does not.
int FileExists(const char* path);
// Opens a file for output under the fileref "FOOBAR": 0 or the host's code (handle null).
int TempFileCreate(const char* path, __FILE** handle);
// Close or flush through the host: its code, 0 for a null handle address. Closing clears the
// handle.
int CloseFile(__FILE** handle);
int FlushFile(__FILE** handle);
// Removes a file: the host's code.
int DeleteFile(const char* path);
// Writes the text; LineWrite then writes CR LF. A null handle writes a line to the log and
// returns 0.
int Write(const char* text, __FILE** handle);
int LineWrite(const char* text, __FILE** handle);

// The fixed directory texts: a network-share path when the flag is not 0, a Unix path
// otherwise.
const char* Get2TempFilePath(int16_t flag);
const char* Get2BenchmarkDataPath(int16_t flag);
// The fixed path of the database's bulk loader program.
const char* GetSQLLoaderPath();

// Message `number` of the engine's catalogue (host-owned) and its length in bytes.
const char* GetMessage(int number, int* length);
// The same message as wide text into buffer, at most *size - 4 bytes and a zero character;
// *size is not changed.
void GetMessageWide(int number, wchar_t* buffer, int* size);
// One print line of the wide text, indented by two blanks per level 1 to 4; another level
// prints nothing.
void WriteMessageToLog(int level, const wchar_t* text, int length);
// Session text to wide text: at most *capacity - 1 characters and a zero character;
// *capacity receives the bytes written.
void ConvertStringToWide(const char* text, int length, wchar_t* buffer, int* capacity);
// Wide text (length in characters) to session text: at most *capacity - 1 bytes and a zero
// byte; *capacity receives the bytes written.
void ConvertStringToNarrow(const wchar_t* text, int length, char* buffer, int* capacity);
// 1 for an empty text or when the host cannot classify; else 1 when every character is
// printable, 0 otherwise.
int IsAlphaString(const char* text, int length);
// One log line: the format filled with the arguments, written as text.
void LogText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A catalogue message to the log, its placeholders left as they stand.
void LogNonFormatMessage(int catalogue, int number);

} // namespace proc

#endif // ORVIK_PROC_ENGINE_SERVICES_H
