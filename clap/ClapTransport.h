#pragma once

#include "lv2/Lv2Transport.h"

#include <clap/events.h>

#include <cmath>

namespace dravik::clap
{
/** The song as a CLAP host tells it (the transport of each block, and transport events within
    one), as the song position the LV2 carries on between the host's words: the LV2's
    Lv2Transport does the same job for both formats. A CLAP host counts in quarter notes. */
inline Lv2Transport::Position positionOf (const clap_event_transport& transport) noexcept
{
    Lv2Transport::Position position;
    position.beatUnit = 4.0;

    if ((transport.flags & CLAP_TRANSPORT_HAS_TEMPO) != 0)
        position.beatsPerMinute = transport.tempo;

    if ((transport.flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
        position.beat = (double) transport.song_pos_beats / (double) CLAP_BEATTIME_FACTOR;

    if ((transport.flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0 && transport.tsig_denom != 0)
        position.beatsPerBar = transport.tsig_num * 4.0 / transport.tsig_denom;

    position.speed = (transport.flags & CLAP_TRANSPORT_IS_PLAYING) != 0 ? 1.0 : 0.0;
    return position;
}
} // namespace dravik::clap
