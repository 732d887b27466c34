// The maker's mark: a white cross on the accent square.
export function LogoMark({ size }: { size: 36 | 32 }) {
  const cross = size === 36 ? 22 : 18;
  return (
    <span class="logo-mark" style={{ width: `${size}px`, height: `${size}px` }} role="img" aria-label="VELTRAN">
      <svg viewBox="0 0 32 32" width={cross} height={cross} aria-hidden="true">
        <rect x="13" y="6" width="6" height="20" fill="#ffffff" />
        <rect x="6" y="13" width="20" height="6" fill="#ffffff" />
      </svg>
    </span>
  );
}
