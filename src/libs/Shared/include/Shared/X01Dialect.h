#pragma once
// Which programs' rules a look document and its LUT payloads follow.

#include <cstdint>

namespace vxai {

// The two sets of rules by which programs read and write the one file form.
//
// eDesktop (the desktop application, the match server, the OpenFX plug-in):
// a stored flag, number or INTENT that does not convert, an INTENT outside
// 0..3 and a LUT element without one of its children fail the whole document;
// a new document is named "Untitled Show Look" with a fresh UUID; numbers are
// written with five significant digits, the stage UIDs (N_G_N, P_C_N, P_G_N,
// PPR_N) only when present, and XLK3 before XPLK3.
//
// eEffect (the effect plug-ins and their service plug-in): every text
// converts. Flags are true when the text starts, after white space, a sign
// and leading zeros, with Y, y, T, t or a digit 1 to 9 ("yes", "T", "1");
// integers and numbers are their leading number, 0 when there is none, and
// integers saturate at the 32-bit limits; an empty INTENT is 0 and any
// integer is kept. A LUT element without a child or with an unreadable one
// leaves only that LUT out. A document without NAME or UID has an empty
// name or uid (none), never a made-up one, and does not export (the errors
// "Name Missing" and "UID missing"). Numbers are written in the shortest
// form that reads back exactly, every stage UID element is written (empty
// when absent), and the order is XAK2, XPLK3, XLK3.
//
// Problems are logged in each one's own words: the effect plug-ins' lines
// begin "ERR: " and name the operation that reports them.
enum class X01Dialect : std::uint8_t { eDesktop, eEffect };

}  // namespace vxai
