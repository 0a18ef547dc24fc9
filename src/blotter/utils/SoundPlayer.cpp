/*
 * Maps each sound to its bundled MP3; a value outside the enum reaches the last return.
 */
#include "blotter/utils/SoundPlayer.h"

const char* SoundPlayer::resourceUrl(Sound sound) {
    switch (sound) {
    case Sound::New:
        return "qrc:/sounds/new.mp3";
    case Sound::Trade:
        return "qrc:/sounds/trade.mp3";
    case Sound::Rejected:
        return "qrc:/sounds/rejected.mp3";
    }
    return "";
}
