#pragma once
// The public image types, for the framework's own sources.
#include <Prismind/ImageConversions.h>
