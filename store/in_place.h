// A value of type T kept inside the object that owns it, where the owner's
// header only names T: its .cpp, which knows T whole, builds and destroys
// it. So a header of the store need not include the system's headers for
// the values it keeps, and nothing is allocated on the heap. Whether T fits
// in `kSize` bytes, and needs no stricter alignment than `kAlign`, is
// checked where it is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

template <typename T, size_t kSize, size_t kAlign = alignof(uint64_t)>
class CInPlace {
public:
    CInPlace() {
        Check();
        new (m_space) T();
    }
    template <typename Arg>
    explicit CInPlace(Arg& arg) {
        Check();
        new (m_space) T(arg);
    }
    template <typename Arg>
    explicit CInPlace(const Arg& arg) {
        Check();
        new (m_space) T(arg);
    }
    ~CInPlace() {
        get().~T();
    }
    // The value stays where it was built: the owner is not copied or moved.
    CInPlace(const CInPlace&) = delete;
    CInPlace& operator=(const CInPlace&) = delete;

    T& get() {
        return *std::launder(reinterpret_cast<T*>(m_space));
    }
    const T& get() const {
        return *std::launder(reinterpret_cast<const T*>(m_space));
    }
    T& operator*() {
        return get();
    }
    const T& operator*() const {
        return get();
    }
    T* operator->() {
        return &get();
    }
    const T* operator->() const {
        return &get();
    }

private:
    static constexpr void Check() {
        static_assert(sizeof(T) <= kSize, "the value does not fit in the space its owner keeps for it");
        static_assert(alignof(T) <= kAlign, "the value needs a stricter alignment than its space has");
    }

    alignas(kAlign) unsigned char m_space[kSize];
};
