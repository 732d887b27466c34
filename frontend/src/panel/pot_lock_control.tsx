// The lock of a VL-MK8+'s physical gain pots, sent as set_pot_lock; shows the device's state.
import { useConnectedCommand } from '../connection/commands_context';
import { useControlValue } from '../store/use_control_value';
import { useDevice } from '../store/use_page_store';
import { LockIcon, LockOpenIcon } from '../ui/icons';
import { memo } from '../ui/memo';

interface PotLockControlProps {
  address: string;
  locked: boolean;
}

export const PotLockControl = memo(PotLockControlView);

function PotLockControlView({ address, locked }: PotLockControlProps) {
  const setPotLock = useConnectedCommand('setPotLock');
  const device = useDevice(address, (d) => [d?.monitoring?.pot_lock, d?.online]);
  const live = device?.monitoring?.pot_lock;
  const potLocked = useControlValue(address, 'pot_lock', live) === true;
  const disabled = !setPotLock || typeof live !== 'boolean' || !device?.online || locked;
  let title = potLocked ? 'Unlock physical pots' : 'Lock physical pots';
  if (disabled) title = 'Device locked or not broadcasting';
  return (
    <section class="panel-section">
      <div class="panel-section-head">
        <h3 class="panel-heading">Physical pot lock</h3>
        {potLocked && <span class="badge amber">Locked</span>}
      </div>
      <p class="panel-text">Block accidental gain changes from the device's physical pots. Reboot of VL-MK8 clears the lock.</p>
      <button
        type="button"
        class={`panel-button${potLocked ? ' is-accent' : ''}`}
        aria-pressed={potLocked}
        disabled={disabled}
        title={title}
        onClick={() => {
          if (setPotLock && !locked) setPotLock({ address, locked: !potLocked });
        }}
      >
        {potLocked ? <LockIcon size={14} /> : <LockOpenIcon size={14} />}
        {potLocked ? 'Unlock gain pots' : 'Lock gain pots'}
      </button>
    </section>
  );
}
