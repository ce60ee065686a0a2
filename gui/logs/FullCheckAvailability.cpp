/*
 * Gives a constant false: no full check result is to be awaited.
 */
#include "FullCheckAvailability.h"

namespace full_check {

bool Answers()
{
    return false;
}

} // namespace full_check
