#pragma once

namespace vexal {

// The engine's configuration record: defaults, then the key = value lines of a
// configuration file. Every field bears its configuration key's name.
struct Params {
    explicit Params(const char* path);
    Params(const Params& other);
    Params& operator=(const Params&) = delete;
    ~Params();

    void setDefaults();
    void set(const char* key, const char* value);
    void setMicCoordinate(int index, float x, float y, float z);
    // Refuses counts and times outside what the engine can size or convert; the
    // file constructor calls it, so does the engine on a record it is given.
    void checkBounds() const;

    int fsin;
    int fsout;
    int nbitsin;
    int nbitsout;
    float block_size;
    int nummics;
    int numrefs;
    int numpilots;
    bool pilots_as_audio;
    int numins;
    int chorder[100];
    int numouts;
    char* fe_in_path;
    char* fe_out_path;
    float miccoor[100][3];
    int mode;
    float init_time;
    int hpf_power;
    int aec_algorithm;
    int aec_power;
    float aec_level;
    bool aec_merge_refs;
    bool aec_tde_active;
    float aec_tde_maxoffset;
    float aec_tde_refoffset;
    int dr_algorithm;
    int dr_power;
    float dr_level;
    int bf_algorithm;
    int bf_power;
    float bf_level;
    float bf_look;
    bool bf_islocked;
    char* bf_model_base;
    int ns_algorithm;
    int ns_power;
    float ns_level;
    char* ns_model_base;
    int pf_algorithm;
    float pf_res_floor;
    float pf_speech_minsnr;
    float pf_level;
    float pf_wait;
    float pf_timeout;
    int agc_algorithm;
    float agc_gain;
    int agc_level;
    int agc_power;
    int volume_type;
    int volume_position;
    int ssl_algorithm;
    int ssl_numscans;
    bool ssl_halfscan;
    float ssl_elevation;
    float ssl_forget;
    int ssl_f_low;
    int ssl_f_high;
    int vad_algorithm;
    float vad_forget;
    float vad_target_radius;
    float vad_minsnr;
    float vad_target_minvar;
    float vad_noise_minvar;
    char* vad_model_base;
    int test_items[100];
    bool test_print_detail;
    float test_saturation_level;
    float test_max_saturation_rate;
    float test_discontinuity_level;
    float test_max_discontinuity_rate;
    float test_max_similarity;
    float test_max_amp_diff_rate;
    float test_freqdb_min_similarity;
    float test_freqdb_lower[160];
    float test_freqdb_upper[160];
    int train_feature;
    int train_repeat;
    float train_input_offset;
    float train_input_len;
    bool train_out_pooling;
    float train_ark_batch_size;
    // Which texts this record owns: fe_in_path, fe_out_path, bf_model_base, ns_model_base, vad_model_base.
    bool* textOwned;

private:
    void readFile(const char* path);
    void checkChannelCounts() const;
    char** textField(int n);
    void setText(int n, const char* value);
    void freeTexts();
};

}  // namespace vexal
