#pragma once

// A plain libmodbus slave, an independent Modbus implementation to test
// against. Header only: the tests that use it link libmodbus themselves.

#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <modbus/modbus.h>
#include <thread>

// Station 1, 9600 8N1, holding registers 0..0x2FF, served from a thread of
// its own. A second, short map ends below the offsets (0x2F8), so that
// reading them gets an exception reply.
class LibmodbusSlave {
public:
    ~LibmodbusSlave() { stop(); }

    // Opens the device; fill registers() before serve().
    bool start(const QString& device) {
        ctx_ = modbus_new_rtu(device.toLocal8Bit().constData(), 9600, 'N', 8, 1);
        full_ = modbus_mapping_new(0, 0, 0x300, 0);
        short_ = modbus_mapping_new(0, 0, 0x2F8, 0);
        if (!ctx_ || !full_ || !short_ || modbus_set_slave(ctx_, 1) != 0 ||
            modbus_connect(ctx_) != 0)
            return false;
        // Short waits, so the thread notices when the test ends.
        modbus_set_indication_timeout(ctx_, 0, 100000);
        current_ = full_;
        return true;
    }
    uint16_t* registers() { return full_->tab_registers; }
    void serve() {
        thread_ = std::thread([this] {
            uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
            while (!stopping_) {
                const int n = modbus_receive(ctx_, request);
                if (n > 0)
                    modbus_reply(ctx_, request, n, current_);
            }
        });
    }
    // The short map holds the same values as far as it goes.
    void useShortMap(bool on) {
        std::copy(full_->tab_registers, full_->tab_registers + short_->nb_registers,
                  short_->tab_registers);
        current_ = on ? short_ : full_;
    }
    void stop() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        if (ctx_) {
            modbus_close(ctx_);
            modbus_free(ctx_);
            ctx_ = nullptr;
        }
        for (modbus_mapping_t** m : {&full_, &short_}) {
            if (*m)
                modbus_mapping_free(*m);
            *m = nullptr;
        }
    }

private:
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* full_ = nullptr;
    modbus_mapping_t* short_ = nullptr;
    std::atomic<modbus_mapping_t*> current_{nullptr};
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

// A 32-bit value into two registers, high word first.
inline void SetLong(uint16_t* regs, int at, int32_t value) {
    regs[at] = static_cast<uint16_t>(static_cast<uint32_t>(value) >> 16);
    regs[at + 1] = static_cast<uint16_t>(value & 0xFFFF);
}
