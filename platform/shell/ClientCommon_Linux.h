#pragma once
#include "platform/shell/Client.h"

namespace PL {

// The part every Linux client shares: it keeps the start configuration.
class ClientCommon_Linux : public Client {
public:
    bool Init(const StartConfig* config, const float* scale) override {
        if (config) m_config = *config;
        if (scale) m_wheelFactor = *scale;
        return true;
    }

protected:
    StartConfig m_config;
    float m_wheelFactor = 1.0f;
};

} // namespace PL
