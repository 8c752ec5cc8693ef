// What the host tells about the console: which standard streams are
// terminals, and the size of the screen they show.
#pragma once

namespace dos {

enum class standard_stream { input, output, error };

// True when the stream is connected to a terminal (not a file or a pipe).
bool is_terminal(standard_stream stream);

// The screen of the terminal that shows standard output (else standard
// error, else the controlling terminal); 0 for a size that is unknown.
struct screen_size {
    int rows = 0;
    int columns = 0;
};
screen_size get_screen_size();

}  // namespace dos
