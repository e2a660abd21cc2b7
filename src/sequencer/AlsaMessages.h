#pragma once
// ALSA's own error messages: a start without a sound card would print a screenful of "ALSA lib ..."
// lines on standard error while FluidSynth tries its ALSA driver; one line of ours says it instead.

namespace seq {

/// From now on ALSA's first error message is printed once, as "<program>: ALSA: <message>", and
/// the rest are dropped. Safe to call more than once and from any thread.
void quietAlsaMessages();

} // namespace seq
