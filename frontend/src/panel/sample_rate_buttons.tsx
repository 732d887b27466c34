// The device's sample rate: three buttons, the current one lit; a click on another sends set_fs.
export const SAMPLE_RATES = [
  { code: 0, label: '48k', title: '48 kHz' },
  { code: 1, label: '96k', title: '96 kHz' },
  { code: 2, label: '192k', title: '192 kHz' },
] as const;

export function SampleRateButtons({ fs, disabled, onChoose }: { fs: number; disabled: boolean; onChoose(code: number): void }) {
  return (
    <div class="sample-rate-group" role="group" aria-label="Sample rate">
      {SAMPLE_RATES.map(({ code, label, title }) => (
        <button
          type="button"
          key={code}
          class={`channel-btn small-btn${fs === code ? ' is-active' : ''}`}
          aria-pressed={fs === code}
          title={title}
          disabled={disabled}
          onClick={() => {
            if (fs !== code) onChoose(code);
          }}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
