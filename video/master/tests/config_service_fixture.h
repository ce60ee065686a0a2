// The real configuration service on the program's bus, holding the keys the video service reads
// and watches; the device description of a terminal with cameras; and a recorder of the calls the
// configuration hooks make into the services around them, which answers them as a test says.
#ifndef VIDEO_MASTER_CONFIG_SERVICE_FIXTURE_H
#define VIDEO_MASTER_CONFIG_SERVICE_FIXTURE_H

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "video_bus_fixture.h"
#include "video_neighbours.h"
#include "vyra_test_temp_dir.h"

namespace video_master_test {

struct SeenCall {
    std::string name;
    int64_t args[4];
    std::string text;
};

class NeighbourRecorder {
public:
    void Reset();
    std::vector<SeenCall> Calls();
    std::vector<SeenCall> Calls(const std::string &name);
    // Names of the calls seen, in order, keeping only those named in only.
    std::vector<std::string> Names(const std::vector<std::string> &only);
    void Answer(const std::string &name, int result);
    void Text(const std::string &name, int64_t arg0, const std::string &text);
    void Values(const std::string &name, std::vector<int32_t> values);
    bool Handle(NeighbourCall &call, int *result);

private:
    std::mutex lock_;
    std::vector<SeenCall> calls_;
    std::map<std::string, int> answers_;
    std::map<std::pair<std::string, int64_t>, std::string> texts_;
    std::map<std::string, std::vector<int32_t>> values_;
};
NeighbourRecorder &Neighbours();

// Reads and writes through the real client.
std::string CfgGet(const std::string &key);
void CfgSet(const std::string &key, const std::string &value);
void CfgSetInstances(const std::string &key, const std::vector<std::string> &values);

// A change as the configuration client hands it to a handler.
struct Change {
    std::string key;
    std::vector<std::pair<std::string, uint32_t>> values;  // text and instance index
    VyraOmConfigItemCollection item;
    std::vector<VyraOmConfigCollectionVal> vals;
    const VyraOmConfigItemCollection *Get();
};

// The bus with the process "VIDEO", the configuration service, a terminal description with a
// master chip and the camera ports below, and the recorder installed; sleeps of the service do
// not wait.
//   port 0: inner camera with electronic PTZ   port 2: external PTZF camera
//   port 3: input type 3     port 5: input type 5     port 8: EDID-capable input type 1
//   port 12: USB camera (type 6)      other ports absent
class ConfigServiceTest : public VideoBusTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
    static void LoadDevice(bool support4K60);
    // Set once the service's change callback is registered with the client (it stays so).
    static bool &ChangesReachTheService();
};

}  // namespace video_master_test

#endif
