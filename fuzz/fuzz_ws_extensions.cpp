// Arbitrary bytes as the Sec-WebSocket-Extensions value of the server's upgrade answer. The
// agreed settings are always ones the reader can inflate with (a window of 8 to 15 bits), and
// written back in their plain form they read back to the same settings. A reader made with them
// then takes a compressed message.
#include "FuzzSupport.h"

#include "blotter/ws/FrameReader.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto header = fuzz::bytes(data, size);
    FrameReader::Settings settings;
    // Whatever an earlier answer left is replaced.
    settings.windowBits = 9;
    settings.noContextTakeover = true;
    settings.deflate = true;
    FrameReader::applyExtensions(header, settings);
    fuzz::check(settings.windowBits >= 8 && settings.windowBits <= 15, "a window the reader cannot inflate with");
    if (!settings.deflate)
        return 0;

    std::string plain = "permessage-deflate; server_max_window_bits=" + std::to_string(settings.windowBits);
    if (settings.noContextTakeover)
        plain += "; server_no_context_takeover";
    FrameReader::Settings again;
    FrameReader::applyExtensions(plain, again);
    fuzz::check(again.deflate && again.windowBits == settings.windowBits &&
                    again.noContextTakeover == settings.noContextTakeover,
                "the agreed settings written back read otherwise");

    // "Hello" deflated (a fixed block, sync-flushed, tail left off), in one compressed frame.
    static const char kFrame[] = "\xc2\x07\xf2\x48\xcd\xc9\xc9\x07\x00";
    FrameReader reader(settings);
    reader.append(std::string_view(kFrame, sizeof kFrame - 1));
    std::vector<FrameReader::Message> out;
    fuzz::check(reader.drain(out) && out.size() == 1 && out[0].payload == "Hello",
                "a reader with the agreed settings does not inflate");
    return 0;
}
