#pragma once

// A plain libmodbus slave, an independent Modbus implementation to test
// against. Header only: the tests that use it link libmodbus themselves.

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <modbus/modbus.h>
#include <mutex>
#include <thread>
#include <unistd.h>

// Station 1, 9600 8N1, holding registers 0..0x2FF, served from a thread of
// its own. A second, short map ends below the offsets (0x2F8), so that
// reading them gets an exception reply. Reads can be answered with a fault
// instead (setFault): late, with a wrong CRC, cut after three bytes, from
// another station, or with an exception code of the test's choice.
class LibmodbusSlave {
public:
    enum class Fault { None, Late, WrongCrc, Fragment, WrongStation, Exception, Silent };
    // The next `times` reads get the fault; delayMs for Late, code for Exception.
    void setFault(Fault fault, int times = 1, int delayMs = 0, uint8_t code = 0) {
        std::lock_guard<std::mutex> guard(faultMutex_);
        fault_ = fault;
        faultTimes_ = times;
        faultDelayMs_ = delayMs;
        faultCode_ = code;
    }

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
                if (n > 0 && !replyWithFault(request, n))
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

    // CRC-16/MODBUS, bit by bit, low byte first on the line.
    static QByteArray withCrc(QByteArray frame) {
        uint16_t crc = 0xFFFF;
        for (char c : frame) {
            crc ^= static_cast<uint8_t>(c);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
        }
        frame.append(static_cast<char>(crc & 0xFF));
        frame.append(static_cast<char>(crc >> 8));
        return frame;
    }

private:
    // A read of holding registers (request: station, 03, first, count) answered
    // with the fault in force; false when there is none.
    bool replyWithFault(const uint8_t* request, int length) {
        Fault fault;
        int delayMs;
        uint8_t code;
        {
            std::lock_guard<std::mutex> guard(faultMutex_);
            if (fault_ == Fault::None || faultTimes_ <= 0 || length < 8 || request[1] != 0x03)
                return false;
            fault = fault_;
            delayMs = faultDelayMs_;
            code = faultCode_;
            if (--faultTimes_ == 0)
                fault_ = Fault::None;
        }
        if (fault == Fault::Late) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            modbus_reply(ctx_, request, length, current_);
            return true;
        }
        if (fault == Fault::Silent)
            return true;
        const int first = request[2] << 8 | request[3];
        const int count = request[4] << 8 | request[5];
        QByteArray body;
        body.append(static_cast<char>(fault == Fault::WrongStation ? request[0] + 1 : request[0]));
        if (fault == Fault::Exception) {
            body.append(static_cast<char>(0x83));
            body.append(static_cast<char>(code));
        } else {
            body.append(static_cast<char>(0x03));
            body.append(static_cast<char>(2 * count));
            for (int i = 0; i < count; ++i) {
                const uint16_t value = full_->tab_registers[(first + i) % 0x300];
                body.append(static_cast<char>(value >> 8));
                body.append(static_cast<char>(value & 0xFF));
            }
        }
        QByteArray frame = withCrc(body);
        if (fault == Fault::WrongCrc)
            frame[frame.size() - 1] = static_cast<char>(frame[frame.size() - 1] ^ 0x5A);
        if (fault == Fault::Fragment)
            frame.truncate(3);
        [[maybe_unused]] const ssize_t w =
            ::write(modbus_get_socket(ctx_), frame.constData(), static_cast<size_t>(frame.size()));
        return true;
    }

    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* full_ = nullptr;
    modbus_mapping_t* short_ = nullptr;
    std::atomic<modbus_mapping_t*> current_{nullptr};
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex faultMutex_;
    Fault fault_ = Fault::None;
    int faultTimes_ = 0;
    int faultDelayMs_ = 0;
    uint8_t faultCode_ = 0;
};

// A 32-bit value into two registers, high word first.
inline void SetLong(uint16_t* regs, int at, int32_t value) {
    regs[at] = static_cast<uint16_t>(static_cast<uint32_t>(value) >> 16);
    regs[at + 1] = static_cast<uint16_t>(value & 0xFFFF);
}
