#include "smf/MidiFile.h"

namespace smf {

SmfError::SmfError(Kind kind, std::string file, std::string reason, std::size_t offset)
    : std::runtime_error(file + ": " + reason
        + (kind == Kind::Io ? std::string() : " (offset " + std::to_string(offset) + ")"))
    , kind_(kind)
    , file_(std::move(file))
    , reason_(std::move(reason))
    , offset_(offset)
{
}

} // namespace smf
