// A meeting program for the use watch's tests: another process with one stream on the test's
// sound server, playing silence into a sink or recording a source, corked or not as the test
// says. Usage: audiodev_use_client play|record <device> <corked 0|1>. It prints "ready" once the
// server holds the stream, reads "cork" and "uncork" lines from its standard input and answers
// each with "corked 1" or "corked 0" once the server has done it; it ends at the end of its input.
#include <pulse/pulseaudio.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs one PulseAudio stream from a single-threaded main loop, so the callbacks share one Client
// without locks. Control starts in main, which registers the context and standard input callbacks
// and runs the loop; a ready context creates the stream, whose own state change prints the first
// answer. Commands read from standard input then change the cork state, and the server's
// acknowledgement prints the reply. The callback that quits the loop also picks the exit code.
struct Client {
    pa_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    bool play = true;
    std::string device;
    // The state last asked for, by the command line or a command; OnCorked words its answer from
    // it.
    bool corked = false;
    std::string input;
};

void Say(const char *line)
{
    std::printf("%s\n", line);
    // Standard output is block-buffered on a pipe, so without the flush a parent waiting for the
    // line would not get it.
    std::fflush(stdout);
}

void OnCorked(pa_stream *, int success, void *user)
{
    auto *c = static_cast<Client *>(user);
    Say(success == 0 ? "cork failed" : (c->corked ? "corked 1" : "corked 0"));
}

void OnWrite(pa_stream *s, size_t bytes, void *)
{
    // The vector may die on return because a null free callback makes the library copy the data;
    // zero bytes are silence in signed 16-bit samples.
    std::vector<uint8_t> silence(bytes, 0);
    pa_stream_write(s, silence.data(), silence.size(), nullptr, 0, PA_SEEK_RELATIVE);
}

void OnRead(pa_stream *s, size_t, void *)
{
    const void *data = nullptr;
    size_t n = 0;
    // A length of zero means the buffer is empty and nothing may be dropped; a hole has null data
    // but a positive length and still needs the drop.
    while (pa_stream_peek(s, &data, &n) == 0 && n > 0) {
        pa_stream_drop(s);
    }
}

void OnStreamState(pa_stream *s, void *user)
{
    auto *c = static_cast<Client *>(user);
    switch (pa_stream_get_state(s)) {
        case PA_STREAM_READY:
            Say("ready");
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            Say("stream ended");
            pa_mainloop_quit(c->loop, 1);
            break;
        default:
            break;
    }
}

void OnContextState(pa_context *ctx, void *user)
{
    auto *c = static_cast<Client *>(user);
    const pa_context_state_t st = pa_context_get_state(ctx);
    if (st == PA_CONTEXT_READY) {
        const pa_sample_spec spec = {PA_SAMPLE_S16LE, 48000, 2};
        c->stream = pa_stream_new(ctx, c->play ? "meeting far end" : "meeting microphone", &spec, nullptr);
        pa_stream_set_state_callback(c->stream, OnStreamState, c);
        // Corking at creation rather than afterwards means a paused stream never runs for a moment
        // first.
        const auto flags = static_cast<pa_stream_flags_t>(c->corked ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS);
        if (c->play) {
            pa_stream_set_write_callback(c->stream, OnWrite, c);
            pa_stream_connect_playback(c->stream, c->device.c_str(), nullptr, flags, nullptr, nullptr);
        } else {
            pa_stream_set_read_callback(c->stream, OnRead, c);
            pa_stream_connect_record(c->stream, c->device.c_str(), nullptr, flags);
        }
    } else if (!PA_CONTEXT_IS_GOOD(st)) {
        Say("no server");
        pa_mainloop_quit(c->loop, 1);
    }
}

void OnInput(pa_mainloop_api *api, pa_io_event *event, int fd, pa_io_event_flags_t, void *user)
{
    auto *c = static_cast<Client *>(user);
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n <= 0) {
        api->io_free(event);
        pa_mainloop_quit(c->loop, 0);
        return;
    }
    c->input.append(buffer, size_t(n));
    // A read may carry part of a line or several lines: "cor" stays in input until a later read
    // brings "k" and the newline.
    for (size_t end; (end = c->input.find('\n')) != std::string::npos;) {
        const std::string line = c->input.substr(0, end);
        c->input.erase(0, end + 1);
        if ((line == "cork" || line == "uncork") && c->stream != nullptr) {
            c->corked = line == "cork";
            pa_operation *op = pa_stream_cork(c->stream, c->corked ? 1 : 0, OnCorked, c);
            if (op != nullptr) {
                // Dropping this reference does not cancel the request; OnCorked still runs when
                // the server answers.
                pa_operation_unref(op);
            }
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "play") != 0 && std::strcmp(argv[1], "record") != 0)) {
        std::fprintf(stderr, "usage: %s play|record <device> <corked 0|1>\n", argv[0]);
        return 2;
    }
    Client c;
    c.play = std::strcmp(argv[1], "play") == 0;
    c.device = argv[2];
    c.corked = std::strcmp(argv[3], "1") == 0;
    c.loop = pa_mainloop_new();
    pa_mainloop_api *api = pa_mainloop_get_api(c.loop);
    c.context = pa_context_new(api, "meeting");
    pa_context_set_state_callback(c.context, OnContextState, &c);
    api->io_new(api, STDIN_FILENO, PA_IO_EVENT_INPUT, OnInput, &c);
    // Without autospawn a missing server is reported as a failure instead of a new one being
    // started.
    if (pa_context_connect(c.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        Say("no server");
        return 1;
    }
    int rc = 0;
    pa_mainloop_run(c.loop, &rc);
    // Stream, context, loop: each is released before the one it works on.
    if (c.stream != nullptr) {
        pa_stream_disconnect(c.stream);
        pa_stream_unref(c.stream);
    }
    pa_context_disconnect(c.context);
    pa_context_unref(c.context);
    pa_mainloop_free(c.loop);
    return rc;
}
