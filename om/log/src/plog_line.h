/* Builds one log line from its parts the way snprintf would with the same format of "%s" and
 * "%u" fields, without parsing a format for every line: a line is written for every record, so
 * the format's interpretation was most of a line's cost. */
#ifndef PLOG_LINE_H
#define PLOG_LINE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

class PlogLineText {
public:
    /* out receives at most size − 1 characters and a NUL, as snprintf(out, size, ...) would. */
    PlogLineText(char *out, size_t size) : out_(out), room_(size > 0u ? size - 1u : 0u), size_(size) {}

    void Add(const char *text) { AddN(text, strlen(text)); }

    void AddN(const char *text, size_t n)
    {
        if (len_ < room_) {
            const size_t fit = room_ - len_;
            memcpy(out_ + len_, text, n < fit ? n : fit);
        }
        len_ += n;
    }

    void AddChar(char c)
    {
        if (len_ < room_) {
            out_[len_] = c;
        }
        ++len_;
    }

    /* "%u", or "%0<minDigits>u" for minDigits > 1. */
    void AddU32(uint32_t value, int minDigits = 1)
    {
        char digits[10];
        int n = 0;
        do {
            digits[sizeof(digits) - 1u - static_cast<size_t>(n++)] = static_cast<char>('0' + value % 10u);
            value /= 10u;
        } while (value != 0u);
        while (n < minDigits && n < static_cast<int>(sizeof(digits))) {
            digits[sizeof(digits) - 1u - static_cast<size_t>(n++)] = '0';
        }
        AddN(digits + sizeof(digits) - static_cast<size_t>(n), static_cast<size_t>(n));
    }

    /* "[<date>.<ms>][<level>", the opening of every record line. */
    void AddStamp(const char *date, uint32_t milliseconds, const char *level)
    {
        AddChar('[');
        Add(date);
        AddChar('.');
        AddU32(milliseconds, 3);
        AddN("][", 2u);
        Add(level);
    }

    /* "][<pid>:<tid>][<file>:<line>][", where a record line names its writer. */
    void AddSite(uint32_t pid, uint32_t tid, const char *file, uint32_t line)
    {
        AddN("][", 2u);
        AddU32(pid);
        AddChar(':');
        AddU32(tid);
        AddN("][", 2u);
        Add(file);
        AddChar(':');
        AddU32(line);
        AddN("][", 2u);
    }

    /* Terminates the text (cut to size − 1 characters like snprintf) and returns the length
     * the whole line has: the line fits when that is below size. */
    size_t Finish()
    {
        if (size_ > 0u) {
            out_[len_ < room_ ? len_ : room_] = '\0';
        }
        return len_;
    }

private:
    char *out_;
    size_t room_;
    size_t size_;
    size_t len_ = 0u;
};

#endif
