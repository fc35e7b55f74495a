#pragma once
#include "engine/job_list_core.h"

namespace qb {

// The dial-up library played by NetworkManager: its saved connections are the entries, dialling
// activates one, hanging up deactivates it. Where NetworkManager does not run at construction,
// it is the library that cannot be loaded.
class NetworkDialUp : public DialUp {
public:
    NetworkDialUp();
    bool Available() override { return loaded_; }
    bool Connected() override { return loaded_ && !current.empty(); }
    void AdoptConnection() override;
    std::vector<std::string> Entries() override;
    // NetworkManager keeps an entry's user name and password itself; the ones given are not used.
    int Dial(const std::string& entry, const std::string& user, const std::string& password, std::string& handle,
             std::string& errorText) override;
    int HangUp(const std::string& handle) override;
    int ConnectStatus(const std::string& handle, uint32_t& state, int& error, std::string& errorText) override;

private:
    bool loaded_ = false;
};

}  // namespace qb
