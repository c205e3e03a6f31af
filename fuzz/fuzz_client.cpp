// The reference client's reading of worker messages fed arbitrary bytes: its frame drain cuts
// them into messages, and every payload decoder and the log description read each one.

#include "fuzzsupport.h"
#include "kelpieclient.h"

#include <QCoreApplication>

#include <climits>
#include <cstdint>

namespace {

[[noreturn]] void fail(const char *what)
{
    FuzzSupport::fail("fuzz_client", what);
}

// A client may decode any message with any decoder; none of them may fail on what it gets.
void decodeEverything(const LoEvent::Message &message)
{
    LoEvent::decode<bool>(message);
    LoEvent::decode<int>(message);
    LoEvent::decode<QString>(message);
    LoEvent::decode<QList<QRect>>(message);
    LoEvent::decode<LoEvent::PayloadPageSize>(message);
    LoEvent::decode<LoEvent::PayloadPageName>(message);
    LoEvent::decode<LoEvent::PayloadNewPage>(message);
    LoEvent::decode<LoEvent::PayloadNewTile>(message);
    LoEvent::decode<LoEvent::PayloadCallbackEvent>(message);
    LoEvent::decode<LoEvent::PayloadUnoEvent>(message);
    LoEvent::decode<LoEvent::PayloadSaveAsStatus>(message);
    LoEvent::describe(message);
}

} // namespace

// Feeds the client's frame drain through its friend declaration, without a socket.
class ClientFuzzHarness
{
public:
    void run(const QByteArray &input);

private:
    KelpieClient m_client;
};

void ClientFuzzHarness::run(const QByteArray &input)
{
    FuzzSupport::frameInput("fuzz_client", input,
                            [this](QIODevice *device) { m_client.drainFrames(device); });

    const QVector<LoEvent::Message> &log = m_client.log();
    int counted = 0;
    for (int type = 0; type < 256; ++type)
        counted += m_client.count(LoEvent::CommandType(type));
    if (counted != log.size())
        fail("the per-type index disagrees with the log");
    for (const LoEvent::Message &message : log)
        decodeEverything(message);
    m_client.clearLog();
}

namespace {
ClientFuzzHarness *s_harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Q_UNUSED(argc)
    FuzzSupport::makeApplication((*argv)[0]);
    s_harness = new ClientFuzzHarness;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    s_harness->run(QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                           int(qMin<size_t>(size, INT_MAX))));
    return 0;
}
