#pragma once

// The three order sounds.
enum class Sound { New, Trade, Rejected };

// Plays the order sounds. play may be called from any thread; it returns at once.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(Sound sound) = 0;

    // Resource of each sound ("qrc:/sounds/new.mp3" ...).
    static const char* resourceUrl(Sound sound);
};
