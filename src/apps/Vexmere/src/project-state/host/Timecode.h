#pragma once
// Timecode texts, frame indices, seconds and exact times of the host timelines.
//
// Hosts give positions as SMPTE texts at a nominal frame rate written as a
// floating-point number (23.976, 29.97, 25 ...); the project keeps exact
// rational seconds. Every conversion between the two goes through these
// functions, so rounding and the table of exact rates are the same everywhere.
//
// Rates are turned into exact rates from their shortest decimal text, so
// 47.952 is exactly 47952/1000 whatever binary value the double holds.
// Nominal rate n: the rate rounded (halves away from zero); frame arithmetic
// on texts counts n frames per second.
//
// Text forms:
//   read:    HH:MM:SS:FF, HH:MM:SS.FF, or with ';' or ',' before the frames
//            for drop-frame labels (two digits per field, ranges unchecked).
//            Drop-frame labels are counted with drops only at 29.97 and
//            59.94 style rates (nominal 30 or 60, rate not whole), else as
//            plain counts.
//   written: HH:MM:SS.FF (a full stop before the frames); "00:00:00:00" for a
//            rate that is not positive.
// Drop-frame counting skips 2 labels a minute at nominal 30 and 4 at 60,
// except in every tenth minute (SMPTE 12M).
//
// Pure functions, no locale involved; safe on any thread.

#include "Shared/Rational.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

// Rates and times that come from outside (host timelines, FCPXML, project
// files) are checked with these before any frame or microsecond arithmetic:
// a rate from 1 to 1000 frames a second, a time within +-2^53 microseconds.
inline constexpr double kMinHostRate = 1.0;
inline constexpr double kMaxHostRate = 1000.0;
inline constexpr int64_t kMaxHostTimeUs = int64_t(1) << 53;
bool IsHostRate(double rate);
bool IsHostTime(const Rational& time);

// Exact rate of a nominal floating-point rate: whole rates stay whole (24/1);
// 23.976-like rates map by their rounded value: 24 -> 24000/1001, 25 ->
// 25000/1001, 30 -> 30000/1001, 60 -> 60000/1001; other fractional rates keep
// three decimals (47.952 -> 5994/125, 119.88 -> 2997/25). 0, a rate that is
// not finite or one beyond 1e12 gives 0/1.
Rational CalculateAccurateFPS(double rate);
// The reciprocal of CalculateAccurateFPS (rate 0 gives 1/0).
Rational CalculateAccurateFrameDurationForFPS(double rate);

// q + r / den of the truncating division (keeps precision for large times).
// +-infinity for +-1/0 and NaN for 0/0.
double TimeGetSeconds(const Rational& time);
// round(seconds * timescale) / timescale, normalised; timescale 0 gives 0/1.
Rational MakeTimeWithSecond(double seconds, int timescale);

// Whether the whole text has the read form above.
bool IsValidSMPTEString(std::string text);
// The text in the read form: itself when IsValidSMPTEString takes it, else a
// looser form that means one label only (four fields of one or two digits,
// minutes and seconds below 60, any of ":;.," between them, e.g.
// "1:00:00:00"), written with two digits a field and its own last
// separator; nothing for any other text ("240", "01:00:00").
std::optional<std::string> NormalizedSMPTEString(const std::string& text);
// Frame index of a text at a rate: n * (HH * 3600 + MM * 60 + SS) + FF, less
// the dropped labels for a drop-frame text (';' or ',' before the frames, or
// '.' with `dropFrame`, the form StringForFrameIndex writes for drop-frame
// labels). 0 for rate 0, an empty text or a text that IsValidSMPTEString
// refuses.
int64_t FrameIndexForString(const std::string& text, double rate, bool dropFrame = false);
// index * exact frame duration, exact.
Rational FrameIndexToTimeCode(int64_t index, double rate);
// FrameIndexToTimeCode(FrameIndexForString(text, rate, dropFrame), rate); 0/1 for a refused text.
Rational TimeForSMPTEString(const std::string& text, double rate, bool dropFrame = false);
Rational TimeForSMPTEString2(const std::string& text, double rate, bool dropFrame = false);
// Seconds of a loosely written timecode: digit runs read from the end as
// frames, seconds, minutes, hours; the frames field f adds (f - 1) / rate
// (nothing for 0). Non-digit text around the fields is skipped; empty gives 0.
double TimeInSecondsForSMPTEString(const std::string& text, double rate);
// The frame a time falls on: time / frame duration rounded when within 0.2 of
// a whole frame, else floored. A time with denominator 0 logs a warning and
// gives 0, as does a rate without frames.
int64_t FrameIndexForTime(Rational time, double rate);
// The label of a frame index (days are dropped: the label wraps after 24 h).
std::string StringForFrameIndex(int64_t index, double rate, bool dropFrame);
// "[-]HH:MM:SS.FF" of a time in seconds, hours wrapping after 24; frames
// rounded, and at most ceil(rate) - 1.
std::string SmpteStringForTimeInSeconds(double seconds, double rate);
// The label of the frame that trunc(seconds * 60000) / 60000 falls on.
std::string SmpteStringForTimeInSeconds(double seconds, double rate, bool dropFrame);

// Numerator non-zero with the opposite sign of the denominator.
bool IsNegativeTime(const Rational& time);
// Denominator 0, negative, or exactly 2147483647/1 (the host's invalid marker).
bool IsInvalidTime(const Rational& time);

// Byte-wise comparison after ASCII lower-casing: -1, 0 or 1.
int CompareIgnoreCase(const std::string& a, const std::string& b);
// Cuts at every delimiter character: inner and leading empty tokens are kept,
// a trailing delimiter gives no empty last token; "" gives nothing; an empty
// delimiter set gives the whole text.
std::vector<std::string> Split(const std::string& text, const std::string& delimiters);

// A rate kept to three decimals as written (23.976 -> 2997/125, 25 -> 25/1).
Rational RateAsDecimal(double rate);

// Microseconds of a time, rounded to the nearest (halves away from zero);
// 0 for a time with denominator 0.
int64_t RationalToMicroseconds(const Rational& time);

}  // namespace vxai
